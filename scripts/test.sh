#!/usr/bin/env bash
# Sets up what is missing, builds Tessaline with its tests and runs the whole suite.
# Widget tests need a display; without one the suite runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${TESSALINE_BUILD_DIR:-build}
scripts/configure.sh "$build"
cmake --build "$build" --parallel "$(nproc)"
# The web engine refuses to start as root without this.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
ctest_cmd=(ctest --test-dir "$build" --output-on-failure --timeout 600 "$@")
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1280x800x24' "${ctest_cmd[@]}"
fi
exec "${ctest_cmd[@]}"
