#!/usr/bin/env bash
# Builds the buffer's fuzzer (its differential step: edits, undo, redo and snapshots against a
# plain model, the structure checked after each) with clang and runs it for the given number
# of seconds (default 600). Crashes land in fuzz/buffer/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
TESSALINE_EXTRA_PACKAGES="clang libclang-rt-14-dev" scripts/deps.sh
build=${TESSALINE_FUZZ_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALINE_GUI=OFF -DTESSALINE_TESTS=OFF -DTESSALINE_BENCH=OFF -DTESSALINE_FUZZ=ON >/dev/null
cmake --build "$build" --parallel 2 --target buffer_fuzz
corpus="$build/buffer-corpus"
findings=fuzz/buffer/findings
mkdir -p "$corpus" "$findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec "$build/fuzz/buffer/buffer_fuzz" -max_total_time="$seconds" -max_len=8192 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
