#!/usr/bin/env bash
# The sanitizer runs, over everything that needs no web engine. AddressSanitizer and UBSan:
# the text, state and platform libraries, the editor pane, the background writer, the file
# actions and the document server, with all their tests. ThreadSanitizer: the tests labelled
# thread, those of the background writer and of the buffer (its snapshots are read on other
# threads). Widget tests run under Xvfb when there is no display. Argument: all (default), address
# or thread.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
runs=${1:-all}
supp=$PWD/scripts/sanitizers
configure=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_WEBENGINE=OFF -DTESSALINE_BENCH=OFF -DTESSALINE_WERROR=ON)
display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s '-screen 0 1280x800x24')

if [ "$runs" = all ] || [ "$runs" = address ]; then
  build=${TESSALINE_ASAN_DIR:-build-asan}
  cmake -S . -B "$build" "${configure[@]}" -DTESSALINE_SANITIZE=address >/dev/null
  cmake --build "$build" --parallel "$(nproc)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "${display[@]}" ctest --test-dir "$build" --output-on-failure --timeout 600
fi

if [ "$runs" = all ] || [ "$runs" = thread ]; then
  build=${TESSALINE_TSAN_DIR:-build-tsan}
  cmake -S . -B "$build" "${configure[@]}" -DTESSALINE_SANITIZE=thread >/dev/null
  # Not the document server: it hands work to its thread through Qt's event queue, whose locks a
  # Qt not built for the tool hides from it, so every hand-over reads as a race. The targets are
  # the tsan build preset's.
  cmake --build "$build" --parallel "$(nproc)" --target autosave_test textbuffer_test
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$supp/tsan.supp" \
    ctest --test-dir "$build" -L thread --output-on-failure --timeout 600
fi
