#!/bin/sh
# Runs one fuzz target for a bounded time on a fresh copy of its seeds, as CTest does for
# `make fuzz`, and prints one summary line: runs, inputs a second (wall and processor time), coverage.
# The whole log is shown when the target found a fault or printed lines of its own.
#
#   fuzz-target.sh BINARY WORKDIR SECONDS DICT SEED...
#
# DICT is a libFuzzer dictionary or "-" for none; a SEED is a folder (its files) or a file.
# WORKDIR receives the corpus, the log (WORKDIR.log), crash inputs and the summary (WORKDIR.summary).
set -u
binary=$1 work=$2 seconds=$3 dict=$4
shift 4
name=$(basename "$binary")
log=$work.log

rm -rf "$work" "$work.artifacts"
mkdir -p "$work" "$work.artifacts"
for seed in "$@"; do
  if [ -d "$seed" ]; then cp -r "$seed"/. "$work"; else cp "$seed" "$work"; fi
done

set -- -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work.artifacts/"
[ "$dict" = - ] || set -- "$@" -dict="$dict"
"$binary" "$@" "$work" >"$log" 2>&1
status=$?
# Processor seconds of the children (the target, its seeds copied before it): on a busy machine
# the inputs a second of wall time fall, those of processor time do not.
# (times in this shell: a command substitution's subshell has no children.)
times >"$work.times"
cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$work.times")
rm -f "$work.times"

# What libFuzzer itself prints; anything else came from the code under test.
own='^(#[0-9]+|INFO:|Done [0-9]+ runs|stat::|MS: |Dictionary: |[[:space:]]*NEW_FUNC|###### |".*" # Uses: [0-9]+|$)'
foreign=$(grep -cvE "$own" "$log")

stat() { sed -n "s/^stat::$1: *//p" "$log"; }
last=$(grep -E '^#[0-9]+' "$log" | grep 'cov: ' | tail -n 1)
field() { printf '%s\n' "$last" | sed -n "s/.* $1: \([0-9]*\).*/\1/p"; }
rate=$(stat average_exec_per_sec)
runs=$(stat number_of_executed_units)
per_cpu=$(awk -v runs="${runs:-0}" -v cpu="$cpu" 'BEGIN { if (cpu > 0) printf "%d", runs / cpu; else print "?" }')
summary="$runs runs in $seconds s, ${rate:-?} inputs/s ($per_cpu a processor second), cov $(field cov), ft $(field ft), corpus $(field corp) inputs"
[ "${rate:-0}" -ge 1000 ] 2>/dev/null || summary="$summary (under 1000 inputs/s)"
summary="$name: $summary"

if [ "$status" -ne 0 ]; then
  cat "$log"
  summary="$name: FAULT (exit $status), its input is in $work.artifacts"
elif [ "$foreign" -ne 0 ]; then
  echo "$name printed $foreign lines of its own; the first of them:"
  grep -vE "$own" "$log" | head -n 5
  summary="$summary; PRINTS $foreign lines of its own"
  status=1
fi
echo "$summary" | tee "$work.summary"
exit "$status"
