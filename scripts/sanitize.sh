#!/usr/bin/env bash
# Builds the widget-free libraries and their tests with AddressSanitizer and UBSan and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${TESSALINE_ASAN_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_GUI=OFF -DTESSALINE_BENCH=OFF \
      -DTESSALINE_SANITIZE=ON -DTESSALINE_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec ctest --test-dir "$build" --output-on-failure --timeout 600
