# Sourced by the scripts that run chatnet in the background: they store its
# pid in chatnet_pid; stop_network ends it by that pid, however the script ends.
chatnet_pid=
stop_network() {
  if [ -n "$chatnet_pid" ]; then
    kill "$chatnet_pid" 2>/dev/null || true
    wait "$chatnet_pid" 2>/dev/null || true
    chatnet_pid=
  fi
}
trap stop_network EXIT

# network_ready LOG TENTHS: waits up to TENTHS tenths of a second for chatnet's
# ready line in LOG; fails at once when chatnet has ended.
network_ready() {
  for _ in $(seq "$2"); do
    grep -q '^chatnet: ready' "$1" 2>/dev/null && return 0
    kill -0 "$chatnet_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
