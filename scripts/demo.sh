#!/usr/bin/env bash
# Runs opscan against the bundled local chat network: builds what is missing
# into build/, starts chatnet with the demo scenario on 127.0.0.1 to
# 127.0.0.9, runs the scan on this terminal and stops chatnet when the scan
# ends, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
scenario=chatnet/scenarios/demo.txt
work=$build/demo
ready_wait_tenths=100
network_seconds=3600

bash scripts/install-deps.sh
mkdir -p "$work"
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "Configuring $build/ ..."
  cmake -S . -B "$build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
fi
if [ ! -x "$build/opscan" ] || [ ! -x "$build/chatnet" ]; then echo "Building opscan and chatnet ..."; fi
cmake --build "$build" --target opscan chatnet -j "$(nproc)" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

source scripts/lib/background_network.sh
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

"$build/chatnet" --time-limit "$network_seconds" --transcript "$work/transcript.txt" "$scenario" \
  >"$work/chatnet.log" 2>&1 </dev/null &
chatnet_pid=$!

if ! network_ready "$work/chatnet.log" "$ready_wait_tenths"; then
  cat "$work/chatnet.log" >&2
  if grep -q 'cannot listen' "$work/chatnet.log"; then
    echo "Something else listens on port 6112 there (another demo?): stop it and try again." >&2
  fi
  echo "chatnet did not start" >&2
  exit 1
fi

echo "Local chat network up on 127.0.0.1 to 127.0.0.9 (127.0.0.2 is down). Try the channel: lobby"
echo
status=0
"$build/opscan" || status=$?
exit "$status"
