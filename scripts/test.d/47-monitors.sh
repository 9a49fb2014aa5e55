#!/usr/bin/env bash
# The monitoring formats and the shipped contrib/ files proven with the real
# programs from Debian's archive (installed only when missing): Nagios runs
# the check plugin through the shipped command and its status.dat is read
# back; Icinga 2 validates and runs the shipped CheckCommand and its
# perfdata writer is read back; promtool checks and lints the metrics, and
# checks and unit-tests the shipped alert rules; node_exporter's textfile
# collector serves an -o file that a Prometheus server scrapes and answers
# a query on, and evaluates the shipped rules on, sending to Alertmanager
# and on to a webhook in the test; a reader never sees half a file; and
# Prometheus scrapes the exporter (--listen) with the shipped scrape
# configuration, over HTTP and over TLS with basic auth (certificates made
# by openssl for the run); headless Chromium reads the exporter's page of
# recent probes and follows a failed probe's link. Every server listens on loopback on a free port
# and is stopped by its pid. Linux only. About two minutes once the
# packages are in.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/install-deps.sh nagios4-core icinga2 prometheus prometheus-alertmanager prometheus-node-exporter openssl chromium

build=${OPSCAN_MONITORS_BUILD:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target opscan chatnet -j "$(nproc)" >/dev/null

# The whole step is bounded, so a server that never answers cannot hold CI.
PYTHONDONTWRITEBYTECODE=1 timeout --kill-after=10 600 \
  python3 tests/monitors/run_monitors.py --opscan "$build/opscan" --chatnet "$build/chatnet" </dev/null
