#!/usr/bin/env bash
# replay_round_trip.sh ZVCOM ZORVEX GAME_SRC WORK: a hand-written event file drives the input test
# game headless while --record writes the session; replaying the recording matches every frame;
# a recording with one key moved to a later frame stops at that frame with status 3.
set -euo pipefail
zvcom=$1 zorvex=$2 src=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cp -R "$src"/. "$work"/
cp -R "$here/../../games/demo/cg" "$work/cg"
"$zvcom" -o "$work/zvbin" "$work/game.zvp"
run() { "$zorvex" --headless --prebuilt --title-id zorvex-input-test --frames 60 "$@" "$work"; }
fail() { echo "replay_round_trip: $*"; exit 1; }

run --replay "$work/events.txt" --record "$work/rec.txt" --dump-vars "$work/vars.json"
expected='{"frames": 60, "error": null, "unsupported": [], "names": {"1000": "enter_presses", "1001": "clicks", "1002": "click_x", "1003": "click_y", "1004": "space_frames", "1005": "wheel_ups", "1006": "last", "1007": "escaped", "1008": "k"}, "vars": {"1000": 2, "1001": 2, "1002": 100, "1003": 50, "1004": 3, "1005": 1, "1006": 27, "1007": 1, "1008": 27}}'
[ "$(cat "$work/vars.json")" = "$expected" ] || fail "the scripted session saw $(cat "$work/vars.json")"
[ "$(grep -c ' hash ' "$work/rec.txt")" = 60 ] || fail "the recording does not hash every frame"

run --replay "$work/rec.txt" 2>"$work/same.err" || fail "the replay of the recording differed: $(cat "$work/same.err")"
grep -q "60 frames matched" "$work/same.err" || fail "no match report: $(cat "$work/same.err")"

# Enter's second press becomes A: frame 15 is the first whose variables differ.
sed -e 's/^15 key down enter$/15 key down a/' -e 's/^16 key up enter$/16 key up a/' \
  "$work/rec.txt" >"$work/changed.txt"
set +e
run --replay "$work/changed.txt" 2>"$work/changed.err"
status=$?
set -e
[ "$status" = 3 ] || fail "a differing replay ended with status $status"
grep -q "frame 15 differs" "$work/changed.err" || fail "wrong report: $(cat "$work/changed.err")"
grep -q "2. user variables" "$work/changed.err" || fail "no numbered report: $(cat "$work/changed.err")"
# A malformed file is refused before the engine starts, with its line.
printf '3 key down enter\n4 teleport 0\n' >"$work/bad.txt"
set +e
run --replay "$work/bad.txt" 2>"$work/bad.err"
status=$?
set -e
[ "$status" = 1 ] || fail "a malformed replay file ended with status $status"
grep -q "bad.txt: line 2: unknown event" "$work/bad.err" || fail "wrong message: $(cat "$work/bad.err")"
echo "1 passed, 0 failed"
