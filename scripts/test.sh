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

bash "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
