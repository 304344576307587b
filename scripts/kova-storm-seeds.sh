#!/bin/sh
# Runs the kova suite's call storm (its 100,000 steps, as `make unit` runs it) once for each seed
# from FIRST to LAST, JOBS at a time, and prints each seed that fails, then how many passed and
# the time taken. The log of a failing seed is kept.
#
#   kova-storm-seeds.sh [TEST_BUILD] [FIRST] [LAST] [JOBS]
set -u
build=$(cd "${1:-build-test}" && pwd) || exit 2
first=${2:-1} last=${3:-128} jobs=${4:-$(nproc)}
binary=$build/tests/kova_tests
if [ ! -x "$binary" ]; then
  echo "no $binary: build the tests first (make unit)" >&2
  exit 2
fi
logs=$build/storm-seeds
rm -rf "$logs"
mkdir -p "$logs"
start=$(date +%s)
# Each seed writes its log, renamed .failed when the storm fails.
seq "$first" "$last" | xargs -P "$jobs" -I {} sh -c '
  log="$2/seed-$3.log"
  if KOVA_STORM_SEED=$3 "$1" --gtest_filter="CallStorm.EveryRequest*" >"$log" 2>&1; then
    rm -f "$log"
  else
    mv "$log" "$log.failed"
    echo "seed $3 failed: $log.failed"
  fi' - "$binary" "$logs" {}
failed=$(find "$logs" -name '*.failed' | wc -l)
seeds=$((last - first + 1))
echo "call storm, seeds $first to $last: $((seeds - failed)) of $seeds passed in $(($(date +%s) - start)) s"
[ "$failed" -eq 0 ]
