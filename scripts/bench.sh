#!/usr/bin/env bash
# Builds the tool and its benchmarks (Release, into build-bench/), runs every
# benchmark and prints the table: figure, baseline, ratio, target, met.
# About three minutes: each nine-server scan in turn pauses nine seconds.
# --smoke: run each benchmark once, briefly (one server where the figure
# allows, a few seconds of parallel scans), asserting no times.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
# curl asks the exporter's probes.
bash scripts/install-deps.sh libbenchmark-dev curl
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOPSCAN_TESTS=OFF > /dev/null
cmake --build "$build" -j "$(nproc)" > /dev/null
python3 bench/run_benchmarks.py "$build" "$@"
