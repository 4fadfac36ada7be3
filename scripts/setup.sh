#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Run as root. Idempotent: a second run only checks.
set -euo pipefail

DEPS_DIR="${QUORVALE_DEPS_DIR:-/opt/quorvale-deps}"
PACKAGES=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32 xvfb xauth cmake make libfmt-dev nlohmann-json3-dev googletest
  fonts-noto-cjk imagemagick dpkg-dev git locales
  chromium perl
)

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  missing+=(i386)
fi
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source entries mirror the machine's own binary entries, so no host is named here.
src_list=/etc/apt/sources.list.d/quorvale-src.sources
need_src=0
if [ ! -d "$DEPS_DIR/pugixml" ]; then
  need_src=1
  if [ ! -f "$src_list" ]; then
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      case "$f" in "$src_list") continue ;; esac
      grep -qi 'debian' "$f" || continue
      sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"
      echo >>"$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/quorvale-src.list || true
    fi
    [ -s "$tmp" ] && cp "$tmp" "$src_list"
    rm -f "$tmp"
  fi
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y -q --no-install-recommends "${PACKAGES[@]}"
  fi
fi

if [ ! -d "$DEPS_DIR/pugixml" ]; then
  mkdir -p "$DEPS_DIR/src"
  (cd "$DEPS_DIR/src" && apt-get source -q --download-only pugixml && dpkg-source -x pugixml_*.dsc pugixml-extracted >/dev/null)
  mv "$DEPS_DIR/src/pugixml-extracted" "$DEPS_DIR/pugixml"
fi
# Wine takes its ANSI code page from the locale; the tests run under both.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  sed -i -e 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
fi
echo "setup: all dependencies present"
