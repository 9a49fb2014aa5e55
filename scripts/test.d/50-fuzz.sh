#!/usr/bin/env bash
# Fuzzing: replays the committed corpora, then runs each libFuzzer target for
# a bounded time (OPSCAN_FUZZ_SECONDS, 60 by default) under AddressSanitizer
# and UndefinedBehaviorSanitizer, the targets side by side. Any finding fails;
# its input is left in build-fuzz/artifacts/ to be added to fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/lib/install-clang-sanitizers.sh

build=build-fuzz
seconds=${OPSCAN_FUZZ_SECONDS:-60}
targets=(parse_event_line receive_loop)
declare -A max_len=([parse_event_line]=4096 [receive_loop]=8192)

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOPSCAN_FUZZ=ON -DOPSCAN_SANITIZE=address,undefined -DOPSCAN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"

artifacts=$build/artifacts
rm -rf "$artifacts" "$build/fuzz-work"
mkdir -p "$artifacts"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for target in "${targets[@]}"; do
  echo "-- replaying fuzz/corpus/$target"
  "$build/${target}_fuzzer" -runs=0 -artifact_prefix="$artifacts/$target-" "fuzz/corpus/$target" 2>"$build/$target-replay.log" \
    || { cat "$build/$target-replay.log"; exit 1; }
done

# New finds go to a work folder; the committed corpus is only read.
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/fuzz-work/$target"
  "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -max_len="${max_len[$target]}" \
    -dict="fuzz/$target.dict" -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$build/fuzz-work/$target" "fuzz/corpus/$target" >"$build/$target-fuzz.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "FINDING in $target:"
    grep -v '^#' "$build/$target-fuzz.log" | tail -n 40
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target-fuzz.log")
  corpus=$(sed -n 's/^#[0-9]*[[:space:]]*DONE.* corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p' "$build/$target-fuzz.log")
  echo "-- $target: ${runs:-?} executions in ${seconds} s, corpus ${corpus:-?} (inputs/bytes)"
done
ls "$artifacts"/* >/dev/null 2>&1 && { echo "artifacts:"; ls -l "$artifacts"; failed=1; }
exit "$failed"
