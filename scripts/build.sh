#!/usr/bin/env bash
# Sets the machine up (when run as root) and builds into build/: every
# target, or only the targets named as arguments (and what they depend on).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$(id -u)" = 0 ]; then
  bash "$root/scripts/setup.sh"
else
  sudo bash "$root/scripts/setup.sh"
fi
build="${QUORVALE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
