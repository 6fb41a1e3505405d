#!/usr/bin/env bash
# packed_run.sh ZVCOM ZVPACK ZORVEX GAME_SRC WORK: compiles the game, packs it, and runs the engine
# headless from (a) loose files, (b) the pack, (c) the pack with two update packs over it and
# (d) a copy of the engine with the pack attached. (a), (b) and (d) must give the same variables
# and the same screen; (c) must give what loose files with the same changes give, and differ
# from (a).
set -euo pipefail
zvcom=$1 zvpack=$2 zorvex=$3 src=$4 work=$5
rm -rf "$work" && mkdir -p "$work"
fail() { echo "packed run: $*"; exit 1; }

# Solid-colour pictures: BMP (24-bit, bottom-up) and PNG (RGB).
picture() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h, r, g, b = sys.argv[1], *map(int, sys.argv[2:])
if path.endswith(".bmp"):
    row = bytes((b, g, r)) * w + b"\0" * ((4 - w * 3 % 4) % 4)
    body = row * h
    data = (b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, 54) +
            struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0) + body)
else:
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    raw = b"".join(b"\0" + bytes((r, g, b)) * w for _ in range(h))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
open(path, "wb").write(data)
PY
}

# A game tree: sources, pictures (the script asks for "CG/Bg" and "cg/Sub/FG"; the configured
# order takes bg.bmp before bg.png), compiled files.
make_game() {  # DIR MARKER BG_R BG_G BG_B
  local dir=$1
  mkdir -p "$dir/cg/sub"
  cp "$src/game.zvp" "$dir/"
  sed "s/^marker = 1$/marker = $2/" "$src/main.zvs" >"$dir/main.zvs"
  picture "$dir/cg/bg.bmp" 320 240 "$3" "$4" "$5"
  picture "$dir/cg/bg.png" 320 240 255 0 0
  picture "$dir/cg/sub/fg.png" 40 30 0 200 0
  "$zvcom" -o "$dir/zvbin" "$dir/game.zvp" >/dev/null
}

run() {  # NAME ZORVEX [GAME_DIR]: runs 5 frames, leaving NAME.json and NAME.png in $work
  local name=$1 exe=$2
  shift 2
  (cd "$work" && "$exe" --headless --title-id packed-run --frames 5 --dump-vars "$work/$name.json" \
    --screenshot "$work/$name.png" "$@") || fail "run $name ended with status $?"
}

run_without_id() {  # as run, but the engine finds the title identifier itself
  local name=$1 exe=$2
  shift 2
  (cd "$work" && "$exe" --headless --frames 5 --dump-vars "$work/$name.json" \
    --screenshot "$work/$name.png" "$@") || fail "run $name ended with status $?"
}

same() {  # A B: the same dump and the same screen
  cmp -s "$work/$1.json" "$work/$2.json" || fail "$1 and $2 dumps differ: $(cat "$work/$1.json") / $(cat "$work/$2.json")"
  cmp -s "$work/$1.png" "$work/$2.png" || fail "$1 and $2 screenshots differ"
}

make_game "$work/loose" 1 0 0 200
make_game "$work/variant" 2 200 0 200
mkdir -p "$work/content" "$work/packed/pac" "$work/packed/cg" "$work/attached"
cp -R "$work/loose/zvbin" "$work/loose/cg" "$work/content/"
"$zvpack" create "$work/packed/pac/data.zpf" "$work/content" >/dev/null
"$zvpack" verify "$work/packed/pac/data.zpf" >/dev/null
# A loose decoy next to the pack: in packed mode the pack comes first.
picture "$work/packed/cg/bg.bmp" 320 240 0 0 0

# (a) loose files, (b) the pack.
run a "$zorvex" --prebuilt "$work/loose"
expected='{"frames": 5, "error": null, "unsupported": [], "names": {"1000": "marker"}, "vars": {"1000": 1}}'
[ "$(cat "$work/a.json")" = "$expected" ] || fail "loose dump is $(cat "$work/a.json")"
run b "$zorvex" "$work/packed"
same a b

# (c) update1 replaces the background; update2 replaces it again and brings the changed script
# (the compiled files that differ from the base game's).
mkdir -p "$work/u1/cg" "$work/u2/cg" "$work/u2/zvbin"
picture "$work/u1/cg/bg.bmp" 320 240 200 200 0
cp "$work/variant/cg/bg.bmp" "$work/u2/cg/"
changed=0
for f in "$work/variant/zvbin/"*; do
  if ! cmp -s "$f" "$work/loose/zvbin/$(basename "$f")"; then
    cp "$f" "$work/u2/zvbin/"
    changed=$((changed + 1))
  fi
done
[ "$changed" -gt 0 ] || fail "the changed script compiled to the same files"
"$zvpack" create "$work/packed/update1.zpf" "$work/u1" >/dev/null
"$zvpack" create "$work/packed/update2.zpf" "$work/u2" >/dev/null
run c "$zorvex" "$work/packed"
run c_loose "$zorvex" --prebuilt "$work/variant"
same c c_loose
[ "$(cat "$work/c.json")" = '{"frames": 5, "error": null, "unsupported": [], "names": {"1000": "marker"}, "vars": {"1000": 2}}' ] ||
  fail "update dump is $(cat "$work/c.json")"
! cmp -s "$work/a.png" "$work/c.png" || fail "the update packs did not change the screen"

# (d) the base pack attached to a copy of the engine, run without a game folder from elsewhere.
"$zvpack" attach "$zorvex" "$work/packed/pac/data.zpf" "$work/attached/zorvex" >/dev/null 2>&1
run d "$work/attached/zorvex"
same a d

# No --title-id: (e) the project file in the game folder gives it; (f) the identifier that
# `zvpack attach --project` stored in the executable does. (g) Without either, the scripts do
# not decipher with the default identifier, and the report says how to give it.
run_without_id e "$zorvex" --prebuilt "$work/loose"
same a e
mkdir -p "$work/attached_id"
"$zvpack" attach "$zorvex" "$work/packed/pac/data.zpf" "$work/attached_id/zorvex" \
  --project "$work/loose/game.zvp" >/dev/null
run_without_id f "$work/attached_id/zorvex"
same a f
status=0
(cd "$work" && "$zorvex" --headless --frames 5 "$work/packed") 2>"$work/g.err" || status=$?
[ "$status" = 2 ] || fail "a game without its identifier ended with status $status"
grep -q "cannot be deciphered with the title id 'zorvex-demo'" "$work/g.err" &&
  grep -q -- "--title-id" "$work/g.err" || fail "no hint about the title id: $(cat "$work/g.err")"

# The screen itself: the background from bg.bmp (blue), the sub-folder picture over it (green).
PYTHONPATH="$(dirname "$0")/../support" python3 - "$work/a.png" <<'PY'
import sys
from png_pixels import read_png
w, h, rgb = read_png(sys.argv[1])
want = {(5, 5): (0, 0, 200), (110, 70): (0, 200, 0)}
bad = [f"{xy} is {rgb(*xy)}, not {c}" for xy, c in want.items() if rgb(*xy) != c]
if (w, h) != (320, 240) or bad:
    sys.exit(f"screenshot {w}x{h}: " + "; ".join(bad))
PY
echo "packed run: loose, pack, update packs and attached pack agree"
