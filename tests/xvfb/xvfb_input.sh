#!/usr/bin/env bash
# xvfb_input.sh ZVCOM ZORVEX GAME_SRC DEMO_CG WORK: the input test game in a real window on a
# virtual X server; xdotool presses Enter twice, clicks once and presses Escape, and the game's
# variables must show exactly that. The session is recorded, and a headless replay of the
# recording must match every frame. Exits 77 when the tools are missing.
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
  echo "xvfb_input: no xvfb-run or xdotool, skipped"; exit 77
fi
if [ "${1:-}" != "--inner" ]; then
  zvcom=$1 zorvex=$2 src=$3 cg=$4 work=$5
  rm -rf "$work" && mkdir -p "$work" && cp -R "$src"/. "$work"/ && cp -R "$cg" "$work/cg"
  "$zvcom" -o "$work/zvbin" "$work/game.zvp"
  export SDL_VIDEODRIVER=x11
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" --inner "$zorvex" "$work"
  # The recording replayed headless: the same frames, the same variables.
  "$zorvex" --headless --prebuilt --title-id zorvex-input-test --frames 360 \
    --replay "$work/rec.txt" --dump-vars "$work/replayed.json" "$work" 2>"$work/replay.err" ||
    { echo "xvfb_input: the replay differed:"; cat "$work/replay.err"; exit 1; }
  cmp -s "$work/vars.json" "$work/replayed.json" ||
    { echo "xvfb_input: replayed $(cat "$work/replayed.json")"; exit 1; }
  echo "1 passed, 0 failed"
  exit 0
fi

zorvex=$2 work=$3
# Under the sanitizers: the session bus library SDL loads keeps a buffer it never frees.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$zorvex" --prebuilt --title-id zorvex-input-test --frames 360 --record "$work/rec.txt" \
  --dump-vars "$work/vars.json" "$work" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "input test" | head -1)
[ -n "$wid" ] || { echo "xvfb_input: no window"; kill "$pid"; exit 1; }
xdotool windowmove --sync "$wid" 0 0
xdotool windowfocus --sync "$wid"
sleep 0.5
xdotool key Return
sleep 0.2
xdotool key Return
sleep 0.2
xdotool mousemove --window "$wid" 400 300 click 1
sleep 0.2
xdotool key Escape
wait "$pid" || { echo "xvfb_input: the engine failed"; exit 1; }
# enter presses, clicks, click x and y, (space frames, wheel ups,) last key, escaped
expected='"1000": 2, "1001": 1, "1002": 400, "1003": 300, "1004": 0, "1005": 0, "1006": 27, "1007": 1'
grep -q "$expected" "$work/vars.json" || { echo "xvfb_input: the game saw $(cat "$work/vars.json")"; exit 1; }
