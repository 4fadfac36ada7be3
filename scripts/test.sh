#!/usr/bin/env bash
# Sets up, builds and runs every test under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVALE_BUILD_DIR:-$root/build}"

# Handles have one owner, base/scoped_handle.h: a raw CloseHandle( anywhere
# else fails the run (a close whose result counts is the owner's close()).
sources="$(git -C "$root" ls-files '*.cpp' '*.h')"
raw_closes="$(cd "$root" && printf '%s\n' "$sources" | grep -v '^base/scoped_handle\.h$' |
  xargs -d '\n' grep -nE '(^|[^A-Za-z0-9_])CloseHandle\(' -- || true)"
if [ -n "$raw_closes" ]; then
  echo "CloseHandle( outside base/scoped_handle.h; hold the handle in a base::ScopedHandle:" >&2
  echo "$raw_closes" >&2
  exit 1
fi

# GDI objects and DCs have their owners in base/scoped_gdi.h: a
# DeleteObject(, DeleteDC( or ReleaseDC( anywhere else, called or declared,
# fails the run.
raw_gdi="$(cd "$root" && printf '%s\n' "$sources" | grep -v '^base/scoped_gdi\.h$' |
  xargs -d '\n' grep -nE '(^|[^A-Za-z0-9_])(DeleteObject|DeleteDC|ReleaseDC)\(' -- || true)"
if [ -n "$raw_gdi" ]; then
  echo "GDI freed by hand outside base/scoped_gdi.h; hold it in one of its owners:" >&2
  echo "$raw_gdi" >&2
  exit 1
fi

# A COM reference has one owner, base::ScopedComPtr, and the window kit's and
# browser runtime's counted objects have theirs (CAutoRefPtr, CefRefPtr): a raw
# ->Release() fails the run. Left out are the owner itself and the folders that
# implement those counts and test them (platform/soui, platform/cef,
# tests/soui, tests/cef), and a line that checks the count Release returns, as
# only a test of the count itself does.
raw_releases="$(cd "$root" && printf '%s\n' "$sources" |
  grep -vE '^(base/scoped_handle\.h|(platform|tests)/(soui|cef)/.*)$' |
  xargs -d '\n' grep -nE -e '->Release\(\)' -- | grep -vE -- '->Release\(\)\s*[,)]' || true)"
if [ -n "$raw_releases" ]; then
  echo "->Release() by hand; hold the reference in base::ScopedComPtr (or the kit's owner):" >&2
  echo "$raw_releases" >&2
  exit 1
fi

bash "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
