#!/usr/bin/env bash
# Sets up, builds the two programs and what they need in their folder, and
# runs "quorvale.exe -launch" under Wine (under Xvfb when there is no
# display). Extra arguments go to the program. scripts/test.sh builds the
# rest (tests, tools, benchmarks).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVALE_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh" quorvale_folder
prefix="$build/wineprefix"
"$root/cmake/wine-env" start "$prefix"
trap '"$root/cmake/wine-env" stop "$prefix"' EXIT
cd "$build/app"
WINEPREFIX="$prefix" "$root/cmake/wine-run" ./quorvale.exe -launch "$@"
