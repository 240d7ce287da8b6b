#!/bin/bash
# Builds the .deb, installs it with apt into a fresh minimal Debian 12 root, and starts the program
# there from the Exec line of its installed desktop entry on a private X server: its window must
# appear with the X11 class the entry names and the page must be drawn in it. Needs root (chroot),
# mmdebstrap and the Debian mirror; everything it makes stays in build-package/, and the root is
# removed at the end.
# Usage: tools/test-package.sh [build directory [Debian mirror]]
#   With a build directory (tools/test.sh passes its plain build), packs that build as it is;
#   without one, configures and builds a Release build in build-package first.
#   The mirror defaults to http://deb.debian.org/debian.
set -euo pipefail
cd "$(dirname "$0")/.."

# Inside mmdebstrap's customize step, with the root's /dev, /proc and /sys mounted.
if [ "${1:-}" = --in-root ]; then
  root=$(realpath "$2") display=$3 deb=$4 id=$5 artifacts=$6
  cp "$deb" "$root/tmp/"
  chroot "$root" apt-get install -y -qq "/tmp/$(basename "$deb")"

  entry=$root/usr/share/applications/$id.desktop
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
  # Our own entry starts one program by its path, with no arguments or field codes.
  if ! [[ $exec_line =~ ^/[A-Za-z0-9/._-]+$ ]]; then
    echo "unexpected Exec line: $exec_line" >&2
    exit 1
  fi

  mkdir -p "$root/tmp/.X11-unix" "$root/tmp/home"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/home DISPLAY="$display" \
    NO_AT_BRIDGE=1 "$exec_line" >"$artifacts/app-output.txt" 2>&1 &
  app=$!
  # The program and the web view's processes it started: everything whose root is this one, so
  # that mmdebstrap can unmount the root's /proc afterwards.
  in_root() {
    local p
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && echo "${p#/proc/}"
    done
    return 0
  }
  stop_app() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    for _ in $(seq 100); do
      pids=$(in_root)
      [ -z "$pids" ] && break
      # shellcheck disable=SC2086 # one pid a word
      kill $pids 2>/dev/null || true
      sleep 0.1
    done
    umount "$root/tmp/.X11-unix"
  }
  trap stop_app EXIT

  export DISPLAY=$display
  window=$(timeout 120 xdotool search --sync --onlyvisible --class "^${wm_class//./\\.}\$" | head -1)
  class=$(xprop -id "$window" WM_CLASS)
  echo "window $window: $class"
  [ "$class" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ]
  # An empty web view is one colour; the drawn page has many.
  for _ in $(seq 600); do
    colours=$(import -window "$window" png:- | convert png:- -format %k info:)
    [ "$colours" -gt 50 ] && break
    sleep 0.2
  done
  import -window "$window" "$artifacts/installed-app.png"
  echo "page drawn with $colours colours"
  [ "$colours" -gt 50 ]
  kill -0 "$app"
  exit 0
fi

build=${1:-}
mirror=${2:-http://deb.debian.org/debian}
start=$SECONDS
if [ -z "$build" ]; then
  build=build-package
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build"
fi
build=$(realpath "$build")
rm -f "$build"/tavrin-desktop_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tavrin-desktop_*.deb)
id=$(sed -n 's/^TAVRIN_IDENTIFIER:STRING=//p' "$build/CMakeCache.txt")
echo "packed $(basename "$deb") after $((SECONDS - start)) s"
dpkg-deb --field "$deb" Depends

root=$build/package-test-root
artifacts=$build/package-test
rm -rf "$root" "$artifacts"
mkdir -p "$artifacts"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$artifacts/display" &
xvfb=$!
remove_root() {
  # Never through something still mounted in it, such as the host's /dev.
  if findmnt --list --noheadings --output TARGET | grep -qF "$root/"; then
    echo "left $root in place: something is still mounted in it" >&2
    return
  fi
  rm -rf --one-file-system "$root"
}
trap 'kill "$xvfb"; wait "$xvfb" 2>/dev/null; remove_root' EXIT
for _ in $(seq 100); do [ -s "$artifacts/display" ] && break; sleep 0.1; done
display=:$(tr -d '\n' <"$artifacts/display")

mmdebstrap --variant=apt --quiet bookworm "$root" "$mirror" \
  --customize-hook="\"$PWD/tools/test-package.sh\" --in-root \"\$1\" $display \"$deb\" $id \"$artifacts\""
echo "package test passed in $((SECONDS - start)) s"
