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

chatnet_pid=
stop_network() {
  if [ -n "$chatnet_pid" ]; then
    kill "$chatnet_pid" 2>/dev/null || true
    wait "$chatnet_pid" 2>/dev/null || true
    chatnet_pid=
  fi
}
trap stop_network EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

"$build/chatnet" --time-limit "$network_seconds" --transcript "$work/transcript.txt" "$scenario" \
  >"$work/chatnet.log" 2>&1 </dev/null &
chatnet_pid=$!

for _ in $(seq "$ready_wait_tenths"); do
  grep -q '^chatnet: ready' "$work/chatnet.log" 2>/dev/null && break
  if ! kill -0 "$chatnet_pid" 2>/dev/null; then
    chatnet_pid=
    cat "$work/chatnet.log" >&2
    if grep -q 'cannot listen' "$work/chatnet.log"; then
      echo "Something else listens on port 6112 there (another demo?): stop it and try again." >&2
    fi
    exit 1
  fi
  sleep 0.1
done
grep -q '^chatnet: ready' "$work/chatnet.log" || { echo "chatnet did not start" >&2; exit 1; }

echo "Local chat network up on 127.0.0.1 to 127.0.0.9 (127.0.0.2 is down). Try the channel: lobby"
echo
status=0
"$build/opscan" || status=$?
exit "$status"
