#!/usr/bin/env bash
# demo_run.sh ZVCOM ZORVEX GAME_SRC WORK: compiles the demo, runs 120 headless frames without
# --title-id (the engine's default is the demo's), and checks the dump and the screenshot; then
# plays the whole demo from its replay file.
set -euo pipefail
zvcom=$1 zorvex=$2 src=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cp -R "$src"/. "$work"/
"$zvcom" -o "$work/zvbin" "$work/game.zvp"
"$zorvex" --headless --prebuilt --frames 120 --dump-vars "$work/vars.json" \
  --screenshot "$work/shot.png" "$work"
expected='{"frames": 120, "error": null, "unsupported": [], "names": {"1000": "beats", "1001": "player", "1002": "scene", "1003": "route", "1004": "action", "1005": "saved", "1006": "quitting", "1007": "answer", "1008": "counted", "1009": "shown", "1010": "block", "1011": "classes", "1012": "kind", "1013": "ch", "1014": "k", "1015": "x", "1016": "y", "1017": "advance"}, "vars": {"1000": 3, "1001": "プレイヤー", "1002": 0, "1003": 0, "1004": 0, "1005": 0, "1006": 0, "1007": 0, "1008": 3, "1009": "ZORVEX へようこそ、プレイヤーさん。\nクリックか Enter で進みます。 S セーブ L ロード Esc 終了", "1010": "ZORVEX へようこそ、プレイヤーさん。\nクリックか Enter で進みます。 S セーブ L ロード Esc 終了", "1011": "11111112222222222222212222211111112222221112221112221111122E", "1012": "E", "1013": "了", "1014": 60, "1015": 688, "1016": 38, "1017": 24}}'
actual=$(cat "$work/vars.json")
if [ "$actual" != "$expected" ]; then
  echo "demo dump differs:"; echo " expected $expected"; echo " actual   $actual"; exit 1
fi
# An 800x600 PNG: width and height stand at bytes 16-23 of the header.
dims=$(od -An -tx1 -j16 -N8 "$work/shot.png" | tr -d ' \n')
[ "$dims" = "0000032000000258" ] || { echo "screenshot is not 800x600: $dims"; exit 1; }
# The first screen: sky at the top left, grass at the bottom left, the character's red coat; the
# message window's slate blue at its bottom right corner, and in its first text line white glyphs
# with their dark outline.
PYTHONPATH="$(dirname "$0")/../support" python3 - "$work/shot.png" <<'PY'
import sys
from png_pixels import read_png
w, h, rgb = read_png(sys.argv[1])
checks = {"sky": ((10, 10), lambda r, g, b: b > 150 and b > r),
          "grass": ((10, 450), lambda r, g, b: g > r and g > b),
          "coat": ((400, 500), lambda r, g, b: r > 150 and r > g and r > b),
          "window": ((760, 585), lambda r, g, b: 80 < b < 200 and b > r + 30)}
bad = [f"{k} at {xy} is {rgb(*xy)}" for k, (xy, ok) in checks.items() if not ok(*rgb(*xy))]
line = [rgb(x, y) for x in range(30, 760) for y in range(522, 550)]
white = sum(1 for p in line if min(p) > 200)
dark = sum(1 for p in line if sum(p) < 150)
if white < 500 or dark < 500:
    bad.append(f"message window's first line: {white} white and {dark} dark pixels")
if bad:
    sys.exit("screenshot: " + "; ".join(bad))
PY
# The whole demo, played by its hand-written replay: Enter, a click, the choice 2, S, Space twice,
# L, Enter, then Escape and Y, which ends the game before the frame limit. The dump must show the
# loaded place in the story, the save file must exist, and the music must be heard.
"$zorvex" --headless --prebuilt --frames 600 --replay "$work/replay.txt" \
  --dump-vars "$work/walk.json" --audio-out "$work/walk.wav" "$work"
python3 - "$work" <<'PY'
import json, struct, sys, os
work = sys.argv[1]
d = json.load(open(os.path.join(work, "walk.json")))
by_name = {name: d["vars"][num] for num, name in d["names"].items() if num in d["vars"]}
bad = []
if d["error"] is not None: bad.append(f"error {d['error']}")
if not 300 < d["frames"] < 600: bad.append(f"ended at frame {d['frames']}, not by Y")
want = {"scene": 3, "route": 2, "saved": 1, "beats": 3}
bad += [f"{k} is {by_name.get(k)}, not {v}" for k, v in want.items() if by_name.get(k) != v]
if not os.path.isfile(os.path.join(work, "save", "demo.sd")): bad.append("no save/demo.sd")
raw = open(os.path.join(work, "walk.wav"), "rb").read()
pcm = raw[44:]
n = len(pcm) // 2
peak = max(abs(v) for (v,) in struct.iter_unpack("<h", pcm[: n * 2])) if n else 0
if peak < 1000: bad.append(f"the music is not heard (peak {peak})")
if bad: sys.exit("demo walk-through: " + "; ".join(bad))
PY
echo "2 passed, 0 failed"
