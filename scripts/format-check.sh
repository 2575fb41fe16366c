#!/usr/bin/env bash
# Fails when C++ code is not as .clang-format writes it. It changes nothing: `clang-format -i <file>`
# formats a file, `git clang-format` only the lines a change touched.
#   scripts/format-check.sh --changed [base]  the lines changed since base (CI's step): added, edited
#       or moved lines of src, tests, bench and fuzz, with the clang-format diff that would fix them. A
#       moved or renamed file counts only its edited lines. Base by default: the merge base with main
#       (or origin/main) on another branch, else the commit before HEAD (its first parent, so a merge
#       counts its whole branch). Changes not yet committed count too. Nothing to compare (a single
#       commit, a folder that is no git checkout) passes with a note, and so do unformatted lines while
#       the tree at base is not formatted as a whole: they are shown, and fail from the first change
#       after the tree's own format.
#   scripts/format-check.sh [files...]  each whole file, with the number of its lines that would
#       change; without files every tracked C++ file of src, tests, bench and fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --checks
# The version CI runs (Debian 12's): another version may break lines elsewhere.
format=clang-format
command -v clang-format-14 >/dev/null && format=clang-format-14
sources=('src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')

if [ "${1:-}" = --changed ]; then
  if ! git rev-parse --verify -q HEAD >/dev/null 2>&1; then
    echo "format-check: git reads no commit here (no checkout, or one owned by another user: see git's" \
      "safe.directory), nothing to compare"
    exit 0
  fi
  base=${2:-}
  if [ -z "$base" ]; then
    for main in main origin/main; do
      if git rev-parse --verify -q "$main" >/dev/null; then
        fork=$(git merge-base "$main" HEAD || true)
        if [ -n "$fork" ] && [ "$fork" != "$(git rev-parse HEAD)" ]; then
          base=$fork
          break
        fi
      fi
    done
  fi
  if [ -z "$base" ]; then
    if ! base=$(git rev-parse --verify -q 'HEAD^'); then
      echo "format-check: HEAD has no parent (a shallow or single-commit clone), nothing to compare"
      exit 0
    fi
  fi
  # The new side's line ranges of each hunk, "file<TAB>first:last"; a pure removal has none.
  ranges=$(git diff -U0 -M --no-color --no-ext-diff --diff-filter=AMR "$base" -- "${sources[@]}" | awk '
    /^\+\+\+ b\// { file = substr($0, 7); next }
    /^@@ / {
      split($3, n, ",")
      first = substr(n[1], 2); count = (2 in n) ? n[2] : 1
      if (count > 0) printf "%s\t%d:%d\n", file, first, first + count - 1
    }')
  unformatted=0
  checked=0
  while IFS= read -r f; do
    [ -n "$f" ] || continue
    checked=$((checked + 1))
    mapfile -t lines < <(awk -F'\t' -v f="$f" '$1 == f { print "--lines=" $2 }' <<<"$ranges")
    if ! "$format" --style=file "${lines[@]}" "$f" | diff -u --label "a/$f" --label "b/$f" "$f" -; then
      unformatted=$((unformatted + 1))
    fi
  done < <(cut -f1 <<<"$ranges" | sort -u)
  short=$(git rev-parse --short "$base")
  what="changed since $short"
  if [ "$unformatted" -gt 0 ]; then
    # Until the tree has been formatted as a whole, a change's unformatted lines are shown, not failed:
    # the lines around them are no better. The first change after the whole-tree format fails.
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    git archive "$base" -- .clang-format src tests bench fuzz | tar -x -C "$tree"
    if ! (cd "$tree" && find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
          xargs -0 -r "$format" --style=file --dry-run -Werror >/dev/null 2>&1); then
      echo "format-check: $unformatted of $checked files have lines $what that are not formatted; not a" \
        "failure while the tree at $short is not formatted as a whole ('git clang-format $short' formats them)"
      exit 0
    fi
    echo "format-check: $unformatted of $checked files have lines $what that are not formatted;" \
      "'git clang-format $short' formats them" >&2
    exit 1
  fi
  echo "format-check: the lines $what in $checked files are formatted"
  exit 0
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- "${sources[@]}")
fi
unformatted=0
lines=0
for f in "${files[@]}"; do
  # Lines of the file that would be rewritten or removed; a file that would only gain lines counts one.
  changed=$("$format" --style=file "$f" | diff "$f" - | grep -c '^<' || true)
  if [ "$changed" -eq 0 ] && ! "$format" --style=file "$f" | cmp -s "$f" -; then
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
