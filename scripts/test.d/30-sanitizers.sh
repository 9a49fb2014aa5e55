#!/usr/bin/env bash
# The whole test suite, end-to-end tests included, in a clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/). Any report
# ends the process that made it, so the test fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/lib/install-clang-sanitizers.sh

build=build-asan
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOPSCAN_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
