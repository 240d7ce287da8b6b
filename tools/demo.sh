#!/bin/bash
# Runs the app against the local stand-in service, with its own data directory, so every view can
# be tried without a network. Log in as demo / demo123.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${TAVRIN_DEMO_PORT:-8787}
tools/install-packages.sh
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BUILD_TESTS=OFF \
  -DTAVRIN_SERVICE_URL="http://127.0.0.1:$port" -DTAVRIN_IMAGE_HOST_URL="http://127.0.0.1:$port"
cmake --build build-demo --target tavrin-desktop

node tools/stand-in/server.mjs --port "$port" &
service=$!
trap 'kill $service 2>/dev/null' EXIT
for _ in $(seq 50); do
  curl -fsS "http://127.0.0.1:$port/api/desktop_vercheck" >/dev/null 2>&1 && break
  sleep 0.1
done

export XDG_DATA_HOME="${TAVRIN_DEMO_DATA:-$HOME/.local/share/tavrin-demo}"
mkdir -p "$XDG_DATA_HOME"
echo "Stand-in service on http://127.0.0.1:$port — log in as demo / demo123"
build-demo/host/tavrin-desktop
