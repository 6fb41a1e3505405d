#!/usr/bin/env bash
# demo_run.sh ZVCOM ZORVEX GAME_SRC WORK: compiles the demo, runs 120 headless frames without
# --title-id (the engine's default is the demo's), and checks the dump and the screenshot.
set -euo pipefail
zvcom=$1 zorvex=$2 src=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cp -R "$src"/. "$work"/
"$zvcom" -o "$work/zvbin" "$work/game.zvp"
"$zorvex" --headless --prebuilt --frames 120 --dump-vars "$work/vars.json" \
  --screenshot "$work/shot.png" "$work"
expected='{"frames": 120, "error": null, "vars": {"1000": 3, "1001": "プレイヤー", "1002": 3}}'
actual=$(cat "$work/vars.json")
if [ "$actual" != "$expected" ]; then
  echo "demo dump differs:"; echo " expected $expected"; echo " actual   $actual"; exit 1
fi
# An 800x600 PNG: width and height stand at bytes 16-23 of the header.
dims=$(od -An -tx1 -j16 -N8 "$work/shot.png" | tr -d ' \n')
[ "$dims" = "0000032000000258" ] || { echo "screenshot is not 800x600: $dims"; exit 1; }
# The first screen: sky at the top left, grass at the bottom left, the character's red coat.
python3 - "$work/shot.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat = 8, b""
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    pos += 12 + n
    if kind == b"IHDR":
        w, h, depth, colour = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
bpp = {6: 4, 2: 3}[colour]
raw, rows, prev = zlib.decompress(idat), [], bytearray(w * bpp)
for y in range(h):
    f, line = raw[y * (w * bpp + 1)], bytearray(raw[y * (w * bpp + 1) + 1:(y + 1) * (w * bpp + 1)])
    for i in range(len(line)):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        p = a + b - c
        pred = [0, a, b, (a + b) // 2,
                a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c][f]
        line[i] = (line[i] + pred) & 0xFF
    rows.append(line)
    prev = line
def rgb(x, y):
    return tuple(rows[y][x * bpp:x * bpp + 3])
checks = {"sky": ((10, 10), lambda r, g, b: b > 150 and b > r),
          "grass": ((10, 450), lambda r, g, b: g > r and g > b),
          "coat": ((400, 500), lambda r, g, b: r > 150 and r > g and r > b)}
bad = [f"{k} at {xy} is {rgb(*xy)}" for k, (xy, ok) in checks.items() if not ok(*rgb(*xy))]
if bad:
    sys.exit("screenshot: " + "; ".join(bad))
PY
echo "1 passed, 0 failed"
