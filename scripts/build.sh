#!/usr/bin/env bash
# Sets the machine up (when run as root) and builds everything into build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$(id -u)" = 0 ]; then
  bash "$root/scripts/setup.sh"
else
  sudo bash "$root/scripts/setup.sh"
fi
build="${QUORVALE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
