#!/usr/bin/env bash
# Runs COMMAND in the Debian root ROOT from its folder DIR as a user at a
# fresh machine would: a clean environment, no controlling terminal, and
# /proc, /dev, /sys and an empty /tmp mounted. scripts/fresh-machine.sh
# starts it as the first process of private mount and PID namespaces
# (unshare --mount --pid --fork), so that nothing outside sees the mounts
# and whatever the command leaves running ends with it.
#   fresh_root_run.sh ROOT DIR COMMAND
set -euo pipefail
root=$1
dir=$2
command=$3

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -R "${mounted[i]}" || true; done
  if awk -v root="$root/" 'index($5, root) == 1 {found = 1} END {exit !found}' /proc/self/mountinfo; then
    echo "fresh_root_run: still mounted under $root" >&2
    exit 1
  fi
}
trap unmount_all EXIT

mount --make-rprivate /
mount_in_root() {  # PLACE MOUNT-ARGUMENTS...
  mount "${@:2}" "$root/$1"
  mounted+=("$root/$1")
}
mount_in_root proc -t proc proc
mount_in_root dev --rbind /dev
mount_in_root sys -t sysfs sysfs
mount_in_root tmp -t tmpfs -o mode=1777 tmpfs

status=0
setsid --wait chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c "cd '$dir' && $command" </dev/null || status=$?
exit "$status"
