#!/usr/bin/env bash
# Installs, from Debian's archive, what a fresh machine lacks for building
# (scripts/build-packages.txt) and pyte, through which the end-to-end suites
# read the live view's screen. Only missing packages are installed.
# Extra package names may be given as arguments (an ":i386" suffix adds
# that architecture first).
set -euo pipefail
here=$(dirname "$0")
source "$here/lib/install_missing.sh"

mapfile -t build < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$here/build-packages.txt")
[ ${#build[@]} -gt 0 ] || { echo "$here/build-packages.txt lists no package" >&2; exit 1; }
install_missing "${build[@]}" python3-pyte "$@"
