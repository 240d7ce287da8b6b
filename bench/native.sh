#!/usr/bin/env bash
# Builds the native-command benchmarks (Release) and prints each figure with its ratio against
# a baseline measured in the same run. Usage: bench/native.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-/tmp/tavrin-bench-native}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BUILD_SHELL=OFF \
  -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_scan_folder bench_read_file bench_start_sync bench_record_files \
  bench_photo_checks >/dev/null

for bench in scan_folder read_file start_sync record_files photo_checks; do
  echo "== $bench"
  "$build/bench/native/bench_$bench"
done
