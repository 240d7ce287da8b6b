#!/bin/bash
# clang-tidy with the repository's .clang-tidy over every host source (host/src, host/tests, host/fuzz) in a
# build's compile_commands.json; any finding fails. Usage: tools/host-tidy.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# The generated page table and icon are data, not code of ours.
mapfile -t files < <(node -e '
  const root = process.cwd() + "/host/";
  const seen = new Set();
  for (const entry of require(process.argv[1])) {
    const file = require("node:path").resolve(entry.directory, entry.file);
    if (/^(src|tests|fuzz)\//.test(file.slice(root.length)) && file.startsWith(root)) seen.add(file);
  }
  console.log([...seen].sort().join("\n"));
' "$PWD/$build/compile_commands.json")
if ((${#files[@]} == 0)); then
  echo "no host sources in $build/compile_commands.json" >&2
  exit 1
fi

echo "clang-tidy: ${#files[@]} files, $jobs at a time"
# clang-tidy counts the warnings it hid in system headers on stderr; only findings matter here.
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$jobs" clang-tidy -p "$build" --quiet --warnings-as-errors='*' \
    2> >(grep -v ' warnings\? generated\.$' >&2)
