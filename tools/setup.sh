#!/bin/bash
# First run on a new machine: install what is missing, build, and open the app.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
echo "Built build/host/tavrin-desktop"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/host/tavrin-desktop
else
  echo "No display: run build/host/tavrin-desktop from a desktop session."
fi
