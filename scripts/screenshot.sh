#!/usr/bin/env bash
# Takes the README's screenshots: starts build/tessaline on a private Xvfb, renders the
# starter document (F5), and crops the window out of the frame buffer. With a second
# file name it then types scripts/screenshot-page.html into the editor, renders it, opens
# the developer tools from the error count and takes the whole screen.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
tools_out=${2:-}
fb=$(mktemp -d)
state_backup=$(mktemp)
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$fb"; [ -s "$state_backup" ] && mv "$state_backup" build/tessaline.dat || rm -f "$state_backup" build/tessaline.dat' EXIT
[ -f build/tessaline.dat ] && cp build/tessaline.dat "$state_backup"
rm -f build/tessaline.dat
# The first visible window titled exactly $1, waited for up to 30 s; empty when none came.
window_titled() {
  local id=""
  for _ in $(seq 60); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ] && break
    sleep 0.5
  done
  echo "$id"
}
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -fbdir "$fb" -nolisten tcp &
xvfb=$!
sleep 1
export DISPLAY=$display QTWEBENGINE_DISABLE_SANDBOX=1
build/tessaline &
app=$!
win=$(window_titled 'Tessaline')
[ -n "$win" ] || { echo "no window" >&2; exit 1; }
sleep 2
xdotool windowfocus --sync "$win" key F5
sleep "${SCREENSHOT_WAIT:-4}"
# The starter page opens an alert box; close it if it is there.
eval "$(xdotool getwindowgeometry --shell "$win")"
python3 scripts/screenshot.py "$fb/Xvfb_screen0" "$X" "$Y" "$WIDTH" "$HEIGHT" "$out"
echo "wrote $out (${WIDTH}x${HEIGHT})"

if [ -n "$tools_out" ]; then
  xdotool windowmove --sync "$win" 0 0
  xdotool mousemove --window "$win" 150 150 click 1
  xdotool key ctrl+a
  while IFS= read -r line; do
    xdotool type --delay 2 "$line"
    xdotool key Return
  done < scripts/screenshot-page.html
  xdotool key F5
  sleep 3
  # The error count sits right of the second button.
  xdotool mousemove --window "$win" 200 15 click 1
  tools=$(window_titled 'Developer Tools - Tessaline')
  [ -n "$tools" ] || { echo "no tools window" >&2; exit 1; }
  xdotool windowmove "$tools" 0 440 windowsize "$tools" 1280 360 mousemove 1200 300
  sleep "${SCREENSHOT_WAIT:-4}"
  python3 scripts/screenshot.py "$fb/Xvfb_screen0" 0 0 1280 800 "$tools_out"
  echo "wrote $tools_out (1280x800)"
fi
