#!/usr/bin/env bash
# Parallel visits, the watch's threads, its live view and the visits' transcripts under ThreadSanitizer: a clang
# build of opscan and chatnet with -fsanitize=thread (build-tsan/, nothing
# else built), then the parallel, watch, time-limit and live view cases against it. A race report ends the process that made it
# with status 66 and writes to its standard error, so the case fails.
# About 90 s from an empty build folder (7 s of it the build).
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/lib/install-clang-sanitizers.sh

build=build-tsan
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOPSCAN_SANITIZE=thread -DOPSCAN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target opscan chatnet

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:exitcode=66
python3 tests/e2e/run_e2e.py --opscan "$build/opscan" --chatnet "$build/chatnet" test_parallel test_watch test_max_time test_live_tty test_trace </dev/null
