#!/usr/bin/env bash
# Builds the app with start-up probes and the bare web-view baseline (Release) and compares them.
# Usage: bench/startup.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BUILD_BENCH=ON \
  -DTAVRIN_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target tavrin-desktop-probe bare-webview >/dev/null
node bench/startup.mjs build-bench "${1:-7}"
