#!/usr/bin/env bash
# Instructions per loop iteration of the four programs of bench_script_loop, for the script
# machine, Lua 5.4 and LuaJIT's interpreter (luajit -joff), counted by callgrind: each program
# runs at two iteration counts and the difference is divided by the difference of the counts, so
# start-up and loading cancel out. Wall-clock time on a shared machine is noisy; these are not.
# Usage: bench/script/loop_instructions.sh build/bench/bench/script/bench_script_loop
set -euo pipefail
bench=${1:?give the bench_script_loop binary}
low=20000
high=120000
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Instructions of one run: the command after the iteration count.
count() {
  local n=$1
  shift
  ZV_LOOP_ITERATIONS=$n valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

per_iteration() {
  local a b
  a=$(count "$low" "$@")
  b=$(count "$high" "$@")
  echo $(((b - a) / (high - low)))
}

printf '%-10s %8s %8s %8s   %s\n' loop ours lua5.4 luajit "Lua 5.4 / ours, LuaJIT -joff / ours"
for name in loop while branches call; do
  ours=$(per_iteration "$bench" --once zv "$name")
  lua=$(per_iteration "$bench" --once lua "$name")
  ZV_LOOP_ITERATIONS=$low "$bench" --lua-source "$name" >"$tmp/low.lua"
  ZV_LOOP_ITERATIONS=$high "$bench" --lua-source "$name" >"$tmp/high.lua"
  a=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null luajit -joff "$tmp/low.lua" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  b=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null luajit -joff "$tmp/high.lua" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  jit=$(((b - a) / (high - low)))
  printf '%-10s %8d %8d %8d   %.2f, %.2f\n' "$name" "$ours" "$lua" "$jit" \
    "$(awk "BEGIN{print $lua / $ours}")" "$(awk "BEGIN{print $jit / $ours}")"
done
