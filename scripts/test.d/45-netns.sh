#!/usr/bin/env bash
# The cases on a real link (tests/netns/): hosts in network namespaces on a
# bridge, with delay, loss, partitions and resets between them. Installs what
# is missing, builds opscan and chatnet in build/, runs every row. Where
# namespaces cannot be made (not root, no kernel support) it says why and
# exits 0. About 30 s, most of it the rows' own one-second pauses.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" -ne 0 ]; then
  echo "netns: not run: network namespaces need root"
  exit 0
fi
bash scripts/install-deps.sh iproute2 nftables vde-switch vde-wirefilter iputils-ping
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target opscan chatnet >/dev/null
python3 tests/netns/run_rows.py --opscan build/opscan --chatnet build/chatnet </dev/null
