#!/usr/bin/env bash
# Builds the state reader's fuzzer with clang and runs it for the given number of
# seconds (default 600). Crashes land in fuzz/state/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
TESSALINE_EXTRA_PACKAGES="clang libclang-rt-14-dev" scripts/deps.sh
build=${TESSALINE_FUZZ_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALINE_GUI=OFF -DTESSALINE_TESTS=OFF -DTESSALINE_BENCH=OFF -DTESSALINE_FUZZ=ON >/dev/null
cmake --build "$build" --parallel 2 --target state_reader_fuzz state_fuzz_seeds
corpus="$build/state-corpus"
findings=fuzz/state/findings
mkdir -p "$corpus" "$findings"
[ -n "$(ls -A "$corpus")" ] || "$build/fuzz/state/state_fuzz_seeds" "$corpus"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec "$build/fuzz/state/state_reader_fuzz" -max_total_time="$seconds" -max_len=4096 \
  -dict=fuzz/state/state.dict -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
