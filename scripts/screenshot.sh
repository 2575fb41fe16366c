#!/usr/bin/env bash
# Takes the README's screenshot: starts build/tessaline on a private Xvfb, renders the
# starter document (F5), and crops the window out of the frame buffer.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
fb=$(mktemp -d)
state_backup=$(mktemp)
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$fb"; [ -s "$state_backup" ] && mv "$state_backup" build/tessaline.dat || rm -f "$state_backup" build/tessaline.dat' EXIT
[ -f build/tessaline.dat ] && cp build/tessaline.dat "$state_backup"
rm -f build/tessaline.dat
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -fbdir "$fb" -nolisten tcp &
xvfb=$!
sleep 1
export DISPLAY=$display QTWEBENGINE_DISABLE_SANDBOX=1
build/tessaline &
app=$!
win=""
for _ in $(seq 60); do
  win=$(xdotool search --onlyvisible --name '^Tessaline$' 2>/dev/null | head -n1) && [ -n "$win" ] && break
  sleep 0.5
done
[ -n "$win" ] || { echo "no window" >&2; exit 1; }
sleep 2
xdotool windowfocus --sync "$win" key F5
sleep "${SCREENSHOT_WAIT:-4}"
# The starter page opens an alert box; close it if it is there.
eval "$(xdotool getwindowgeometry --shell "$win")"
python3 scripts/screenshot.py "$fb/Xvfb_screen0" "$X" "$Y" "$WIDTH" "$HEIGHT" "$out"
echo "wrote $out (${WIDTH}x${HEIGHT})"
