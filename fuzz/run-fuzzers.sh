#!/usr/bin/env bash
# Runs the fuzz harnesses of the fuzz preset's build for SECONDS each, side by side, from
# their seeds (fuzz/corpus) and what earlier runs found (build/fuzz/fuzz/corpus), with
# their dictionaries (fuzz/dict). Prints each one's figures, after a minute or more also
# the edges it reached in the source it is there for; a crash leaves its input as
# build/fuzz/fuzz/NAME-crash-* and fails the run.
#   fuzz/run-fuzzers.sh SECONDS [NAME...]     e.g. fuzz/run-fuzzers.sh 3600 (an hour each)
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 SECONDS [NAME...]" >&2; exit 2; }
seconds=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/fuzz/fuzz
# Seeds may name the repository's files by relative paths.
cd "$root"

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$bin"/*_fuzz; do names+=("$(basename "$f")"); done
fi

# The sources each harness is there for, whose covered edges a long run reports.
target() {
  case $1 in
    touchstone_fuzz) echo rf/touchstone_reader.cpp ;;
    load_description_fuzz) echo board/analog/load_description.cpp ;;
    script_fuzz) echo sim/script.cpp ;;
    command_line_fuzz) echo sim/options.cpp ;;
    remote_control_fuzz | serial_firmware_fuzz) echo Src/window/protocol.cpp ;;
  esac
}

# Functions and edges of the target reached by the whole corpus, from libFuzzer's
# coverage listing; its edges count the clean-up paths of exceptions too.
covered() {
  "$bin/$1" -runs=0 -print_coverage=1 "$bin/corpus/$1" "fuzz/corpus/$1" 2>&1 |
    awk -v file="$(target "$1")" '/^(UN)?COVERED_FUNC/ && index($NF, file) {
      functions++; if ($1 == "COVERED_FUNC:") reached++
      split($5, e, "/"); hit += e[1]; all += e[2] }
      END { printf "%s: %d of %d functions, %d of %d edges", file, reached, functions, hit, all }'
}

# A short run starts from the seeds alone: going through all that long runs found first
# would take longer than the run.
kept=$bin/corpus
[ "$seconds" -ge 60 ] || kept=$bin/short-run-corpus

for name in "${names[@]}"; do
  [ "$kept" = "$bin/corpus" ] || rm -rf "${kept:?}/$name"
  mkdir -p "$kept/$name"
  "$bin/$name" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -dict="fuzz/dict/$name.dict" -artifact_prefix="$bin/$name-" \
    "$kept/$name" "fuzz/corpus/$name" >"$bin/$name.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    # The last status line: coverage, features, corpus; then the run's totals.
    summary=$(grep -E '^#[0-9]+' "$bin/$name.log" | tail -1 | sed -E 's/^#[0-9]+[[:space:]]+[A-Z]+[[:space:]]+//')
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$bin/$name.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$bin/$name.log")
    echo "$name: $runs runs, $rate per second; $summary"
    [ "$seconds" -lt 60 ] || echo "  $(covered "$name")"
  else
    status=1
    echo "$name: FAILED" >&2
    grep -v -E '^(#[0-9]+|INFO:)' "$bin/$name.log" | head -60 >&2
  fi
done
exit $status
