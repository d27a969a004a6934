#!/usr/bin/env bash
# Builds every preset from scratch where needed and runs every test, the sanitizers' suite,
# short fuzz runs and the image's size check, showing only the tests that failed; ends with a
# summary of every stage and where its whole output is.
# QORAX_JOBS sets the parallel build and test jobs (default: the cores this may use).
set -uo pipefail
cd "$(dirname "$0")"
jobs=${QORAX_JOBS:-$(nproc)}
logs=build/logs
mkdir -p "$logs"

# The stages' results, in order: name, status (passed, failed, not run), tests passed,
# tests failed (a failed build counts as one), seconds, where its whole output is.
names=() statuses=() passed=() failed=() seconds=() stage_logs=()
record() {
  names+=("$1") statuses+=("$2") passed+=("$3") failed+=("$4") seconds+=("$5") stage_logs+=("$6")
  echo "== $1: $2 ($3 passed, $4 failed, $5 s)"
}

# Runs "$@" with its output in the log $1; on failure shows the log's end.
quietly() {
  local log=$1
  shift
  if "$@" >>"$log" 2>&1; then
    return 0
  fi
  echo "failed: $* (the end of $log:)"
  tail -n 40 "$log"
  return 1
}

# Configures and builds preset $1 (more configure arguments after it), output in a log.
build() {
  local preset=$1 log=$logs/$1-build.log
  shift
  : >"$log"
  echo "building $preset (compiler output: $log)"
  quietly "$log" cmake --preset "$preset" "$@" && quietly "$log" cmake --build --preset "$preset" --parallel "$jobs" ||
    return 1
  local warnings
  warnings=$(grep -c 'warning:' "$log")
  [ "$warnings" -eq 0 ] || echo "$warnings lines of compiler warnings, in $log"
}

# Of ctest's output, what a person needs: a failed test's line with the end of its output
# (its whole output in the log $1), whatever is no passing test's line, the totals.
failures_only() {
  awk -v whole="$1" -v most=60 '
    function flush(  i) {
      if (n > most) printf "    (%d lines of its output before these, in %s)\n", n - most, whole
      for (i = (n > most ? n - most + 1 : 1); i <= n; i++) print kept[i]
      n = 0; failing = 0; fflush()
    }
    /^Test project / { next }
    /^ *Start +[0-9]+: / { flush(); next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      flush()
      if ($0 ~ / Passed +[0-9.]+ sec$/ || $0 ~ /Not Run \(Disabled\)/) next
      print; failing = 1; fflush(); next
    }
    /^[0-9]+% tests passed/ { flush() }
    failing { kept[++n] = $0; next }
    { print; fflush() }
    END { flush() }'
}

# Stage $1, the tests of preset $2 (built with the configure arguments after it).
suite() {
  local name=$1 preset=$2 start=$SECONDS log=$logs/$2-tests.log
  local each=build/$2/Testing/Temporary/LastTest.log
  shift 2
  echo "== $name: the $preset preset's tests, $jobs at a time, the failed ones shown here"
  if ! build "$preset" "$@"; then
    # the build counts as failed
    record "$name" "not run, its build failed" 0 1 $((SECONDS - start)) "$logs/$preset-build.log"
    return
  fi
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log" | failures_only "$log"
  local status=${PIPESTATUS[0]}
  local total bad
  total=$(sed -nE 's/.* tests? failed out of ([0-9]+)$/\1/p' "$log" | tail -n 1)
  bad=$(sed -nE 's/.* ([0-9]+) tests? failed out of [0-9]+$/\1/p' "$log" | tail -n 1)
  if [ -z "$total" ]; then
    total=0 bad=0
  fi
  if [ "$status" -eq 0 ]; then
    record "$name" passed $((total - bad)) "$bad" $((SECONDS - start)) "$logs/$preset-build.log, $log, $each"
  else
    [ "$bad" -gt 0 ] || bad=1
    record "$name" failed $((total - bad)) "$bad" $((SECONDS - start)) "$logs/$preset-build.log, $log, $each"
  fi
}

echo "== packages: the Debian packages and the browser tests' npm packages (output: $logs/install.log)"
: >"$logs/install.log"
# playwright-core for the page's browser tests, as pinned in its lock file.
browser_tests=tests/browser
install_packages() {
  tools/install-deps.sh || return 1
  if ! cmp -s "$browser_tests/package-lock.json" "$browser_tests/node_modules/.installed-lock.json"; then
    npm ci --prefix "$browser_tests" --no-audit --no-fund &&
      cp "$browser_tests/package-lock.json" "$browser_tests/node_modules/.installed-lock.json"
  fi
}
if ! quietly "$logs/install.log" install_packages; then
  echo "the packages could not be installed: nothing was built or run"
  exit 1
fi

# The image first: its build fails when it would not fit the chip, and the image tests run
# it on the emulated core (without it they fail).
start=$SECONDS
echo "== image: the firmware image for the chip, and its size check"
if build stm32; then
  grep '^qorax: ' "$logs/stm32-build.log"
  record image passed 1 0 $((SECONDS - start)) "$logs/stm32-build.log"
else
  record image failed 0 1 $((SECONDS - start)) "$logs/stm32-build.log"
fi

image=-DQORAX_IMAGE_ELF="$PWD/build/stm32/qorax.elf"
suite "host suite" host "$image"
# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
suite "sanitizers' suite" asan "$image"
# A few seconds of each fuzz harness (clang's libFuzzer): parsers, the remote-control
# window against its reply rules, serial bytes into the whole firmware.
suite "fuzz runs" fuzz

echo
echo "summary:"
all_passed=0 all_failed=0
for i in "${!names[@]}"; do
  printf '  %-18s %-26s %5d passed %5d failed %6d s\n' "${names[$i]}" "${statuses[$i]}" "${passed[$i]}" \
    "${failed[$i]}" "${seconds[$i]}"
  all_passed=$((all_passed + passed[i])) all_failed=$((all_failed + failed[i]))
done
echo "the whole output of each stage:"
for i in "${!names[@]}"; do
  printf '  %-18s %s\n' "${names[$i]}" "${stage_logs[$i]}"
done
echo "$all_passed passed, $all_failed failed"
[ "$all_failed" -eq 0 ]
