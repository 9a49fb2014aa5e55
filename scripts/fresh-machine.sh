#!/usr/bin/env bash
# Proves the README's set-up on a fresh machine: makes a minimal Debian 12
# root with mmdebstrap, runs there the README's demo command with the
# channel typed in, then its build-only line in a fresh clone, each as the
# README writes it, and checks the demo's scan and build/opscan. Installs
# nothing here but mmdebstrap: the root's packages come from the README's
# own commands. The root is removed however the step ends; the logs stay in
# build-fresh-root/. Needs root (it asks sudo), and the archive this
# machine's apt uses.
#
# The demo's network listens on port 6112 of 127.0.0.1 to 127.0.0.9 of this
# machine, since the root shares its network (the demo's first act is to
# install from the archive). So one demo runs at a time: runs of this step
# wait for each other, and a demo started by hand makes the step fail and
# say so.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || exec sudo -- bash "$0" "$@"

logs=build-fresh-root
root_seconds=600
demo_seconds=1200
build_seconds=1800
lock_seconds=1800
# What the demo network's nine servers make opscan print, in this order.
demo_lines=("alice has ops according to 127.0.0.1" "Connection failed" "dave has ops according to 127.0.0.3"
  "Channel is full" "Channel does not exist" "Can't join channel" "Error" "Connected to 127.0.0.9")

say() { echo "fresh root: $*"; }

# The lines of LOG that name a package, file or command that was missing.
missing_reasons() {
  { grep -E -e 'Could NOT find ' -e "Package '[^']*'.* not found" -e "No package '[^']*' found" \
    -e 'No such file or directory' -e 'cannot find -l' -e 'command not found' -e 'Unable to locate package' \
    -e 'has no installation candidate' -e 'No CMAKE_[A-Z_]+_COMPILER could be found' \
    -e 'Could not find a package configuration file' "$1" || true; } | sed 's/^[-[:space:]]*//' | awk '!seen[$0]++' | head -n 12
}

# fail WHAT [LOG]: says what failed and, from LOG, why.
failures=()
fail() {
  failures+=("$1")
  say "FAILED: $1"
  [ -n "${2:-}" ] || return 0
  local reasons
  reasons=$(missing_reasons "$2")
  if grep -q 'listens on port 6112' "$2"; then
    say "  port 6112 of 127.0.0.1 to 127.0.0.9 is taken on this machine, and only one demo can run at a time: stop the other one and run again"
  elif [ -n "$reasons" ]; then
    say "  missing:"
    sed 's/^/    /' <<<"$reasons"
  else
    say "  the log ends:"
    tail -n 25 "$2" | sed 's/^/    /'
  fi
  say "  the whole log: $2"
}

# demo | build: the command that README.md's set-up section shows for it.
readme_command() {
  awk -v kind="$1" '
    /^## / { in_setup = ($0 == "## Set-up on a fresh machine"); next }
    !in_setup { next }
    /^Build only/ { build_next = 1 }
    /^    [^ ]/ {
      sub(/^    /, "")
      if (demo == "") demo = $0
      else if (build_next && build == "") build = $0
    }
    END { print (kind == "demo" ? demo : build) }' README.md
}

# run_bounded SECONDS LOG COMMAND...: COMMAND's output into LOG, ended after
# SECONDS. In the background, so that a signal to this script ends it at once.
child=
run_bounded() {
  local status=0
  timeout "$1" "${@:3}" >"$2" 2>&1 </dev/null &
  child=$!
  wait "$child" || status=$?
  child=
  [ "$status" -ne 124 ] || echo "fresh root: did not end within $1 s" >>"$2"
  return "$status"
}

# The root fetches from the archive this machine's apt is set up for.
make_root() {
  local sources=() file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -f "$file" ] && grep -Eq '^[[:space:]]*(deb|Types:)' "$file"; then sources+=("$file"); fi
  done
  # mmdebstrap's own mounts stay in a mount namespace that ends with it.
  run_bounded "$root_seconds" "$logs/mmdebstrap.log" unshare --mount --fork --kill-child \
    mmdebstrap --variant=apt --quiet bookworm "$root" "${sources[@]}" || return 1
  # It shares this machine's network, and so its names for hosts.
  cp /etc/hosts "$root/etc/hosts"
}

# clone_into DIR: a clone of this checkout's HEAD at DIR in the root.
clone_into() {
  git -c safe.directory="$PWD" clone -q --no-checkout . "$root$1"
  git -C "$root$1" checkout -q --detach "$head"
}

# run_in_root DIR COMMAND LOG SECONDS
run_in_root() {
  run_bounded "$4" "$3" unshare --mount --pid --fork --kill-child bash scripts/lib/fresh_root_run.sh "$root" "$1" "$2"
}

# check_demo_scan LOG: the demo's lines are there, in order.
check_demo_scan() {
  local line at=0 found
  for line in "${demo_lines[@]}"; do
    found=$(tail -n "+$((at + 1))" "$1" | grep -n -x -F -m 1 -- "$line" | cut -d: -f1) || true
    if [ -z "$found" ]; then
      echo "fresh root: the demo's scan lacks the line: $line" >>"$1"
      return 1
    fi
    at=$((at + found))
  done
}

# Only one demo at a time on this machine: its network takes fixed ports.
hold_demo_ports() {
  local lock_dir=/run/lock
  [ -d "$lock_dir" ] || lock_dir=/tmp
  exec 9>"$lock_dir/opscan-demo-ports.lock"
  flock -n 9 && return 0
  say "waiting for another run's demo to end (it holds port 6112 of 127.0.0.1 to 127.0.0.9)"
  flock -w "$lock_seconds" 9 || { fail "another run's demo held port 6112 for over $lock_seconds s"; return 1; }
}
release_demo_ports() { exec 9>&-; }

remove_root() {
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  # Every mount is made in a namespace of its own; one found here is unmounted, or the root is kept.
  awk -v dir="$tmp/" 'index($5, dir) == 1 {print $5}' /proc/self/mountinfo | sort -r | xargs -r -n 1 umount -R || true
  if awk -v dir="$tmp/" 'index($5, dir) == 1 {found = 1} END {exit !found}' /proc/self/mountinfo; then
    say "mounts remain under $tmp, so it is left in place"
    return
  fi
  rm -rf --one-file-system "$tmp"
}

if ! unshare --mount --pid --fork true 2>/dev/null; then
  say "skipped: no mount and PID namespaces can be made here"
  exit 0
fi
source scripts/lib/install_missing.sh
install_missing mmdebstrap

rm -rf "$logs"
mkdir -p "$logs"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/opscan-fresh-root.XXXXXX")
root=$tmp/root
trap remove_root EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

head=$(git -c safe.directory="$PWD" rev-parse HEAD)
[ -z "$(git -c safe.directory="$PWD" status --porcelain)" ] || say "the checkout has uncommitted changes: the root gets commit $head without them"
demo_command=$(readme_command demo)
build_command=$(readme_command build)

start=$SECONDS
make_root || { fail "mmdebstrap could not make the root" "$logs/mmdebstrap.log"; exit 1; }
say "Debian 12 root made in $((SECONDS - start)) s"

start=$SECONDS
if [ -z "$demo_command" ]; then
  fail "README.md shows no demo command under 'Set-up on a fresh machine'"
else
  clone_into /root/opscan
  if hold_demo_ports; then
    typed="printf 'lobby\\n' | $demo_command"
    if ! run_in_root /root/opscan "$typed" "$logs/demo.log" "$demo_seconds" || ! check_demo_scan "$logs/demo.log"; then
      fail "$typed" "$logs/demo.log"
    fi
    release_demo_ports
  fi
  say "the demo: $((SECONDS - start)) s"
fi

start=$SECONDS
if [ -z "$build_command" ]; then
  fail "README.md shows no build-only command under 'Set-up on a fresh machine'"
else
  clone_into /root/opscan-build
  if ! run_in_root /root/opscan-build "$build_command" "$logs/build-only.log" "$build_seconds"; then
    fail "$build_command" "$logs/build-only.log"
  elif [ ! -x "$root/root/opscan-build/build/opscan" ]; then
    fail "$build_command left no build/opscan" "$logs/build-only.log"
  fi
  say "the build-only line: $((SECONDS - start)) s"
fi

[ ${#failures[@]} -eq 0 ] || exit 1
say "passed: the demo's scan and build/opscan, from nothing but Debian 12 and this checkout"
