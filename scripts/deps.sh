#!/usr/bin/env bash
# Installs what building, running and testing Tessaline need on Debian 12.
# Packages already present are left alone; nothing is installed when all are there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev
  libicu-dev libgtest-dev libbenchmark-dev libxcb1-dev
  xvfb xauth xdotool openbox dbus-daemon at-spi2-core
  fonts-dejavu-core fonts-wqy-microhei
)
# With --checks, the formatter and the linter of scripts/format-check.sh and scripts/tidy.sh too.
if [ "${1:-}" = --checks ]; then
  packages+=(git clang-format clang-tidy)
fi
if [ "${TESSALINE_EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$TESSALINE_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
