#!/usr/bin/env bash
# Fails when a C++ file is not as .clang-format writes it, naming each such file with the number of its
# lines that would change. Arguments: the files to check; none, every tracked C++ file of src, tests,
# bench and fuzz. It changes nothing: `clang-format -i <file>` formats a file.
set -euo pipefail
cd "$(dirname "$0")/.."
TESSALINE_EXTRA_PACKAGES=clang-format scripts/deps.sh
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
    'fuzz/*.cpp' 'fuzz/*.h')
fi
unformatted=0
lines=0
for f in "${files[@]}"; do
  # Lines of the file that would be rewritten or removed; a file that would only gain lines counts one.
  changed=$(clang-format --style=file "$f" | diff "$f" - | grep -c '^<' || true)
  if [ "$changed" -eq 0 ] && ! clang-format --style=file "$f" | cmp -s "$f" -; then
    changed=1
  fi
  if [ "$changed" -gt 0 ]; then
    echo "format-check: $f: $changed lines"
    unformatted=$((unformatted + 1))
    lines=$((lines + changed))
  fi
done
if [ "$unformatted" -gt 0 ]; then
  echo "format-check: $unformatted of ${#files[@]} files not formatted, $lines lines" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files formatted"
