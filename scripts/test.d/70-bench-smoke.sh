#!/usr/bin/env bash
# The benchmarks build and each runs once, briefly, so that none can rot.
# No time is asserted. About a minute with the build, twenty seconds without.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/bench.sh --smoke
