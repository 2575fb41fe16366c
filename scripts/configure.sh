#!/usr/bin/env bash
# Configures the build folder the way scripts/run.sh and scripts/test.sh both use it, so
# either may run first, with the compile commands scripts/tidy.sh reads. A folder configured
# before (by hand, with another generator) keeps its generator: CMake refuses to switch one in place.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
generator=Ninja
if [ -f "$build/CMakeCache.txt" ]; then
  configured=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
  [ -n "$configured" ] && generator=$configured
fi
cmake -S . -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_WERROR=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
