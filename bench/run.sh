#!/usr/bin/env bash
# bench/run.sh BUILD_DIR [driver options]: the end-to-end benchmark of the
# binary in BUILD_DIR. The test files (1 KB and 1 GB) are made once under
# $LOOKAT_BENCH_DATA (default: $TMPDIR or /tmp, lookat-bench) and reused.
set -euo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [driver options]}
shift
data=${LOOKAT_BENCH_DATA:-${TMPDIR:-/tmp}/lookat-bench}
exec "$build/bench/lookat_bench" --data "$data" "$@"
