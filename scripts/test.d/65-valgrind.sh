#!/usr/bin/env bash
# Memcheck: a scan of the demo network under valgrind reports no error, and
# the heap a scan uses does not grow with the lines a server sends (a server
# that floods 100000 lines against one that sends ten). chatnet serves on a
# random loopback block, so a demo already running elsewhere does not matter.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/install-deps.sh valgrind

build=build-valgrind
work=$build/memcheck
flood_lines=100000
few_lines=10
ready_tenths=100
block_tries=8

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target opscan chatnet
rm -rf "$work" && mkdir -p "$work"

source scripts/lib/background_network.sh

# start_network SCENARIO: serves it with 127.0.0. replaced by a free block; sets $block.
start_network() {
  for _ in $(seq "$block_tries"); do
    block="127.$((RANDOM % 254 + 1)).$((RANDOM % 256))."
    sed "s/127\.0\.0\./$block/g" "$1" >"$work/scenario.txt"
    "$build/chatnet" --time-limit 300 "$work/scenario.txt" >"$work/chatnet.log" 2>&1 </dev/null &
    chatnet_pid=$!
    network_ready "$work/chatnet.log" "$ready_tenths" && return 0
    stop_network
  done
  echo "chatnet did not start:"; cat "$work/chatnet.log"; exit 1
}

# scan NAME SERVERS: one scan under memcheck, channel lobby; its log in $work/NAME.valgrind.
scan() {
  OPSCAN_SERVERS=$2 valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --log-file="$work/$1.valgrind" "$build/opscan" <<<"lobby" >"$work/$1.out" \
    || { echo "memcheck found errors in the $1 scan:"; cat "$work/$1.valgrind"; exit 1; }
}

heap_bytes() { sed -n 's/.*total heap usage: .* frees, \([0-9,]*\) bytes allocated.*/\1/p' "$1" | tr -d ,; }

echo "-- memcheck: the demo network"
start_network chatnet/scenarios/demo.txt
scan demo "$(printf "${block}%d," 1 2 3 4 5 6 7 8 9)"
stop_network
grep -qx "alice has ops according to ${block}1" "$work/demo.out" || { cat "$work/demo.out"; exit 1; }

echo "-- memcheck: heap use against the number of lines"
for lines in "$flood_lines" "$few_lines"; do
  cat >"$work/lines-$lines.txt" <<SCENARIO
server 127.0.0.1
  logon
  join
  flood $lines "1001 member nobody 0006 \"not an operator\"\r\n"
  send "1001 member last 0002\r\n"
  hold
SCENARIO
  start_network "$work/lines-$lines.txt"
  scan "lines-$lines" "${block}1"
  stop_network
  grep -qx "last has ops according to ${block}1" "$work/lines-$lines.out" || { cat "$work/lines-$lines.out"; exit 1; }
done
flood_heap=$(heap_bytes "$work/lines-$flood_lines.valgrind")
few_heap=$(heap_bytes "$work/lines-$few_lines.valgrind")
echo "heap allocated: $flood_heap bytes with $flood_lines lines, $few_heap bytes with $few_lines lines"
[ -n "$flood_heap" ] && [ "$flood_heap" -le "$few_heap" ] || { echo "the heap grows with the lines a server sends"; exit 1; }
echo "memcheck: no errors, heap independent of the lines received"
