#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
# Further suites live in scripts/test.d/*.sh and run in name order.
set -euo pipefail
cd "$(dirname "$0")/.."

# First, before anything here installs a package: the README's set-up, on a fresh Debian 12 root.
bash scripts/fresh-machine.sh
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"

for step in scripts/test.d/*.sh; do
  [ -e "$step" ] || continue
  echo "== $step"
  bash "$step"
done
