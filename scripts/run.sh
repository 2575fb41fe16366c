#!/usr/bin/env bash
# Sets up what is missing, builds Tessaline and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/configure.sh build
cmake --build build --parallel "$(nproc)" --target tessaline
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Tessaline is built (build/tessaline), but there is no display to show its window on." >&2
  echo "Run it on a desktop session, or under a virtual display:" >&2
  prefix=""
  # The web engine refuses to run as root with its sandbox on.
  [ "$(id -u)" -eq 0 ] && prefix="QTWEBENGINE_DISABLE_SANDBOX=1 "
  echo "  ${prefix}xvfb-run -a -s '-screen 0 1280x800x24' build/tessaline" >&2
  exit 2
fi
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
exec build/tessaline
