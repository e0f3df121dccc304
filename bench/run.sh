#!/usr/bin/env bash
# bench/run.sh BUILD_DIR [driver options]: the benchmarks of the binaries in
# BUILD_DIR. lookat and less side by side under a pty (bench_driver.cpp), then
# the hot loops alone (micro_bench.cpp). The test files (1 KB, 100 MB, 1 GB,
# 1 GB in CR LF) are made once under $LOOKAT_BENCH_DATA (default: $TMPDIR or
# /tmp, lookat-bench) and reused. The report goes to standard output and, for
# a run with the default options, to bench/RESULTS.md.
set -uo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [driver options]}
shift
here=$(cd "$(dirname "$0")" && pwd)
data=${LOOKAT_BENCH_DATA:-${TMPDIR:-/tmp}/lookat-bench}
mkdir -p "$data"

# ---- what the numbers were measured on ----
cores=$(nproc)
model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
less_version=$(less --version 2>/dev/null | head -1)
report=$(mktemp)
trap 'rm -f "$report"' EXIT

{
  echo "# Benchmark results"
  echo
  echo "Made by \`make bench\` (Release build) on $(date -u +%Y-%m-%d):" \
       "$cores cores${model:+, $model}, $(uname -sr), ${less_version:-less not found}."
  echo
} | tee "$report"

# ---- lookat beside less ----
"$build/bench/lookat_bench" --data "$data" "$@" | tee -a "$report"
status=${PIPESTATUS[0]}

# ---- the hot loops ----
if [ -f "$data/medium.txt" ]; then
  echo | tee -a "$report"
  "$build/bench/lookat_micro" --file "$data/medium.txt" --benchmark_color=false |
    tee -a "$report"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
fi

# Only a full run with the default options stands for the committed results.
if [ $# -eq 0 ] && [ "$status" -eq 0 ]; then
  cp "$report" "$here/RESULTS.md"
  echo "(written to bench/RESULTS.md)" >&2
fi
exit "$status"
