#!/bin/bash
# Runs every test: host suites (plain and under ASan+UBSan), clang-tidy on the host sources, page
# type-check, lint and unit tests, the stand-in service's tests, and the real-window tests.
# Installs what is missing first.
set -uo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
e2e_port=47821

tools/install-packages.sh || exit 1

passed=0
failed=0
failures=()
stage() {
  local name=$1
  shift
  echo
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
    echo "=== $name: ok ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "=== $name: FAILED ($((SECONDS - start)) s)"
  fi
}

host_tests() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null &&
    cmake --build build &&
    ctest --test-dir build --output-on-failure
}

# Reads the compile commands of the plain build above.
host_lint() {
  tools/host-tidy.sh build
}

sanitized_host_tests() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON \
    -DTAVRIN_BUILD_SHELL=OFF >/dev/null &&
    cmake --build build-asan &&
    ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure
}

page_checks() {
  npx tsc -p page/tsconfig.json && npx tsc -p tools/stand-in/tsconfig.json && npx eslint page tools e2e
}

page_tests() {
  npx vitest run --config page/vite.config.ts
}

stand_in_tests() {
  node --test tools/stand-in/
}

real_window_tests() {
  cmake -S . -B build-e2e -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_AUTOMATION=ON \
    -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_SERVICE_URL="http://127.0.0.1:$e2e_port" \
    -DTAVRIN_IMAGE_HOST_URL="http://127.0.0.1:$e2e_port" \
    -DTAVRIN_UPDATER_PUBKEY="$(node e2e/tools/updater-test-key.mjs)" >/dev/null &&
    cmake --build build-e2e --target tavrin-desktop close-window &&
    TAVRIN_E2E_SERVICE_PORT=$e2e_port node --test --test-concurrency=1 e2e/
}

stage "host tests" host_tests
stage "host clang-tidy" host_lint
stage "host tests under ASan+UBSan" sanitized_host_tests
stage "page type-check and lint" page_checks
stage "page unit tests" page_tests
stage "stand-in service tests" stand_in_tests
stage "real-window tests" real_window_tests

echo
((failed)) && echo "Failed: ${failures[*]}"
echo "stages: $passed passed, $failed failed"
((failed == 0))
