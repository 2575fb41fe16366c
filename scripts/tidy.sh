#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy: the bugprone checks) over the sources of src/buffer, src/editor and src/memo
# with the compile commands of a build folder (default build/, configured when it has none), prints
# each finding and their count by check, and fails when there is any. Arguments: more folders of src.
set -euo pipefail
cd "$(dirname "$0")/.."
TESSALINE_EXTRA_PACKAGES=clang-tidy scripts/deps.sh
build=${TESSALINE_BUILD_DIR:-build}
if [ ! -f "$build/compile_commands.json" ]; then
  scripts/configure.sh "$build"
  cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
# The Qt meta-object code the sources include is generated at build time.
cmake --build "$build" --target tessaline_buffer_autogen tessaline_editor_autogen tessaline_memo_autogen \
  tessaline_memobinding_autogen >/dev/null 2>&1 || true
folders=(src/buffer src/editor src/memo "$@")
mapfile -t files < <(git ls-files -- "${folders[@]/%//*.cpp}")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
clang-tidy -p "$build" --quiet "${files[@]}" >"$log" 2>/dev/null || true
grep -E '(warning|error): .* \[[a-z0-9.,-]+\]$' "$log" | sort -u >"$log.findings" || true
cat "$log.findings"
count=$(wc -l <"$log.findings")
if [ "$count" -gt 0 ]; then
  echo "tidy: $count findings in ${folders[*]}, by check:" >&2
  sed -E 's/.*\[([a-z0-9.,-]+)\]$/\1/' "$log.findings" | sort | uniq -c | sort -rn >&2
  rm -f "$log.findings"
  exit 1
fi
rm -f "$log.findings"
echo "tidy: no findings in ${folders[*]}"
