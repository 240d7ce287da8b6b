#!/bin/bash
# Installs the Debian packages the project builds, runs and tests with, skipping those present,
# then the npm packages exactly as locked. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git            # toolchain
  libwebkit2gtk-4.1-dev libgtk-3-dev                          # the window and the web view
  libsqlite3-dev libbrotli-dev nlohmann-json3-dev             # sync database, page files, JSON
  libsecret-1-dev                                             # the session token in the keyring
  libayatana-appindicator3-dev                                # the tray icon (StatusNotifierItem)
  libgdk-pixbuf-2.0-dev                                       # the page's images, decoded and bounded
  libsoup-3.0-dev                                             # update downloads
  libcurl4-openssl-dev                                        # sync uploads sent by the host
  file                                                        # the .deb's library dependencies
  desktop-file-utils appstream-util                           # install tree check
  mmdebstrap x11-utils                                        # the .deb in a clean Debian 12 root
  libsodium-dev                                               # update package signatures
  libgtest-dev googletest                                     # host tests
  clang-tidy                                                  # host lint
  clang libclang-rt-14-dev                                    # host fuzzing (libFuzzer)
  nodejs                                                      # page build, stand-in, test drivers
  fonts-noto-color-emoji                                      # the page's icons
  xvfb webkit2gtk-driver xdotool imagemagick curl             # real-window tests and benchmarks
  dbus-daemon dbus-bin                                        # real-window tests: a private bus
  gnome-keyring libsecret-tools                               # real-window tests: a keyring on it
  python3-gi                                                  # real-window tests: stand-in keyring, tray host
  dbus-x11                                                    # a bus GLib starts itself: tests choose
  sqlite3                                                     # real-window tests: the database check
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

node_version=$(node -p 'process.versions.node')
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "Node.js 20.19 or newer is needed to build the page (found $node_version)." >&2
  exit 1
fi

sh tools/ensure-node-modules.sh
