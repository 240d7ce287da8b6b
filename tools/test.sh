#!/bin/bash
# Runs every test: host suites (plain and under ASan+UBSan), the install tree, clang-tidy on the
# host sources, the host's fuzzing harnesses, page type-check, lint and unit tests, the stand-in
# service's tests, and the real-window tests.
# Installs what is missing first.
set -uo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
e2e_port=47821

tools/install-packages.sh || exit 1

passed=0
failed=0
skipped=0
failures=()
stage() {
  local name=$1
  shift
  echo
  echo "=== $name"
  local start=$SECONDS
  local status=0
  "$@" || status=$?
  if ((status == 0)); then
    passed=$((passed + 1))
    echo "=== $name: ok ($((SECONDS - start)) s)"
  elif ((status == 77)); then
    skipped=$((skipped + 1))
    echo "=== $name: skipped"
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

# Installs the plain build above into a scratch directory and checks every file.
install_tree() {
  tools/check-install.sh build
}

# Packs the plain build above, installs the .deb into a fresh Debian 12 root and starts the
# program there from its desktop entry. Building the root needs root, as CI runs.
package_in_clean_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "needs root (chroot): run tools/test-package.sh as root"
    return 77
  fi
  tools/test-package.sh build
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

# Builds the fuzzing harnesses with clang in build-fuzz and runs each for 30 s from its seeds.
host_fuzzing() {
  tools/fuzz.sh 30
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
stage "install tree" install_tree
stage "package in a clean Debian 12 root" package_in_clean_root
stage "host clang-tidy" host_lint
stage "host tests under ASan+UBSan" sanitized_host_tests
stage "host fuzzing (libFuzzer, 30 s a harness)" host_fuzzing
stage "page type-check and lint" page_checks
stage "page unit tests" page_tests
stage "stand-in service tests" stand_in_tests
stage "real-window tests" real_window_tests

echo
((failed)) && echo "Failed: ${failures[*]}"
echo "stages: $passed passed, $failed failed$( ((skipped)) && echo ", $skipped skipped")"
((failed == 0))
