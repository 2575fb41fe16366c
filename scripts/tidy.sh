#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy: the bugprone checks) over the sources of src/buffer, src/editor and src/memo
# with the compile commands of a build folder (default build/, configured when it has none), prints
# each finding and their count by check, and fails when there is any. Arguments: more folders of src,
# or source files to check alone (`scripts/tidy.sh src/editor/motion.cpp` takes seconds).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --checks
build=${TESSALINE_BUILD_DIR:-build}
if [ ! -f "$build/compile_commands.json" ]; then
  scripts/configure.sh "$build"
  cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
# The Qt meta-object code the sources include is generated at build time.
cmake --build "$build" --target tessaline_buffer_autogen tessaline_editor_autogen tessaline_memo_autogen \
  tessaline_memobinding_autogen >/dev/null 2>&1 || true
folders=()
files=()
for a in "$@"; do
  if [ -f "$a" ]; then files+=("$a"); else folders+=("$a"); fi
done
if [ ${#files[@]} -eq 0 ]; then
  folders=(src/buffer src/editor src/memo "${folders[@]}")
  mapfile -t files < <(git ls-files -- "${folders[@]/%//*.cpp}")
else
  folders=("${files[@]}")
fi
log=$(mktemp)
trap 'rm -f "$log" "$log.findings"' EXIT
clang-tidy -p "$build" --quiet "${files[@]}" >"$log" 2>/dev/null || true
grep -E '(warning|error): .* \[[a-z0-9.,-]+\]$' "$log" | sort -u >"$log.findings" || true
cat "$log.findings"
count=$(wc -l <"$log.findings")
if [ "$count" -gt 0 ]; then
  echo "tidy: $count findings in ${folders[*]}, by check:" >&2
  sed -E 's/.*\[([a-z0-9.,-]+)\]$/\1/' "$log.findings" | sort | uniq -c | sort -rn >&2
  exit 1
fi
echo "tidy: no findings in ${folders[*]}"
