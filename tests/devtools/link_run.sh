#!/usr/bin/env bash
# link_run.sh ZVCOM ZORVEX GAME_SRC WORK: the engine in development mode compiles a source-only
# game through the compiler link and runs it exactly as the compiled copy runs with --prebuilt,
# writing nothing into the game folder; a script error ends the start with the compiler's message.
set -euo pipefail
zvcom=$1 zorvex=$2 src=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
for copy in dev pre; do mkdir -p "$work/$copy" && cp -R "$src"/. "$work/$copy"/; done
rm -rf "$work/dev/zvbin" "$work/pre/zvbin"
fail() { echo "link_run: $*" >&2; exit 1; }

"$zvcom" init "$work/dev" >/dev/null && "$zvcom" init "$work/dev" >/dev/null  # a second init replaces the link
[ -x "$work/dev/system/ZVCom/zvcom" ] || fail "zvcom init made no compiler link"
before=$(cd "$work/dev" && find . | sort)
"$zorvex" --headless --frames 120 --dump-vars "$work/dev.json" "$work/dev" 2>"$work/dev.err" ||
  fail "development run failed: $(cat "$work/dev.err")"
after=$(cd "$work/dev" && find . | sort)
[ "$before" = "$after" ] || fail "the run changed the game folder: $(diff <(echo "$before") <(echo "$after"))"

"$zvcom" -o "$work/pre/zvbin" "$work/pre/game.zvp"
"$zorvex" --headless --prebuilt --frames 120 --dump-vars "$work/pre.json" "$work/pre" 2>/dev/null
cmp "$work/dev.json" "$work/pre.json" ||
  fail "dumps differ: $(cat "$work/dev.json") against $(cat "$work/pre.json")"

# A source that does not compile: the compiler's message, no run, status 1.
echo 'goto nowhere_at_all' >> "$work/dev/main.zvs"
set +e
"$zorvex" --headless --frames 10 "$work/dev" 2>"$work/bad.err"
status=$?
set -e
[ $status -eq 1 ] || fail "a failed compile ended with status $status"
grep -q 'main.zvs:[0-9]*:[0-9]*: ' "$work/bad.err" || fail "no compiler message: $(cat "$work/bad.err")"
[ ! -e "$work/dev/zvbin" ] || fail "a zvbin folder was written"
echo "1 passed, 0 failed"
