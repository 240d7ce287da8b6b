#!/bin/bash
# Builds the host's libFuzzer harnesses (host/fuzz) with clang, ASan and UBSan in build-fuzz and
# runs each for a bounded time from its seed corpus; any crash, sanitizer report, leak, broken
# property or hang fails. Usage: tools/fuzz.sh [seconds per harness, default 30]
# What a run finds is kept in build-fuzz/found/<harness>/ (the inputs it added) and the input that
# failed in build-fuzz/crashes/<harness>/.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRIN_FUZZ=ON -DTAVRIN_BUILD_SHELL=OFF -DTAVRIN_BUILD_TESTS=OFF >/dev/null || exit 1
harnesses=$(sed -n 's/^set(TAVRIN_FUZZ_HARNESSES \(.*\))$/\1/p' host/fuzz/CMakeLists.txt)
targets=()
for h in $harnesses; do targets+=("fuzz_$h"); done
cmake --build "$build" --target "${targets[@]}" || exit 1

# The harnesses' scratch folders go here, so that none outlives a killed run elsewhere.
export TMPDIR=$PWD/$build/tmp
failed=()
for h in $harnesses; do
  found=$build/found/$h
  crashes=$build/crashes/$h
  log=$build/logs/$h.log
  rm -rf "$found" "$crashes" "$TMPDIR"
  mkdir -p "$found" "$crashes" "$TMPDIR" "$(dirname "$log")"
  # New inputs go to the first folder; the seeds in the repository are only read.
  "$build/host/fuzz/fuzz_$h" "$found" "host/fuzz/corpus/$h" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$crashes/" >"$log" 2>&1
  status=$?
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
  execs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: //p' "$log")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  corpus=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")
  if ((status == 0)); then
    echo "fuzz $h: ok, ${execs:-?} runs, ${rate:-?}/s, cov ${cov:-?}, ft ${ft:-?}, corpus ${corpus:-?}"
  else
    failed+=("$h")
    echo "fuzz $h: FAILED (status $status); the input is in $crashes/:"
    ls "$crashes"
    grep -E -m 16 'ERROR|SUMMARY|fuzz property broken|runtime error|Test unit written|^ +#[0-9]+ .* in (tavrin::|LLVMFuzzerTestOneInput)' "$log"
  fi
done
rm -rf "$TMPDIR"
if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]} (logs in $build/logs/)"
  exit 1
fi
