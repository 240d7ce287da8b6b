#!/bin/bash
# Installs a build into a scratch DESTDIR under a prefix and checks the tree file by file: exactly
# the expected files, the program executable, each icon of the size its folder names, the desktop
# entry and the AppStream metadata valid and naming the installed program and each other.
# Usage: tools/check-install.sh [build directory, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
id=$(sed -n 's/^TAVRIN_IDENTIFIER:STRING=//p' "$build/CMakeCache.txt")
prefix=/opt/tavrin-install-check
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
root=$stage$prefix
failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

expected=$(printf '%s\n' \
  "${prefix#/}/bin/tavrin-desktop" \
  "${prefix#/}/bin/tavrin-desktop-upload" \
  "${prefix#/}/share/applications/$id.desktop" \
  "${prefix#/}/share/icons/hicolor/32x32/apps/$id.png" \
  "${prefix#/}/share/icons/hicolor/128x128/apps/$id.png" \
  "${prefix#/}/share/icons/hicolor/256x256/apps/$id.png" \
  "${prefix#/}/share/metainfo/$id.metainfo.xml" | sort)
installed=$(cd "$stage" && find . ! -type d | sed 's|^\./||' | sort)
check "the tree holds exactly the expected files" diff <(echo "$expected") <(echo "$installed")
check "the program is an executable file" test -f "$root/bin/tavrin-desktop" -a -x "$root/bin/tavrin-desktop"
check "the command line's program is an executable file beside it" \
  test -f "$root/bin/tavrin-desktop-upload" -a -x "$root/bin/tavrin-desktop-upload"
check "the installed program hands --version over to it" \
  bash -c '"$1" --version | grep -q "^Tavrin Desktop "' _ "$root/bin/tavrin-desktop"
for size in 32 128 256; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
  check "the ${size}x${size} icon is a PNG of that size" \
    test "$(identify -format '%m %wx%h' "$icon" 2>/dev/null)" = "PNG ${size}x${size}"
done

entry=$root/share/applications/$id.desktop
metainfo=$root/share/metainfo/$id.metainfo.xml
key() { sed -n "s/^$1=//p" "$entry"; }
check "desktop-file-validate accepts the desktop entry" desktop-file-validate "$entry"
check "appstream-util accepts the metadata" appstream-util validate --nonet "$metainfo"
check "the entry starts the installed program" test "$(key Exec)" = "$prefix/bin/tavrin-desktop"
check "the entry's icon is the installed one" test "$(key Icon)" = "$id"
check "the entry's StartupWMClass is the identifier" test "$(key StartupWMClass)" = "$id"
check "the entry's categories" test "$(key Categories)" = "Graphics;Network;"
check "the metadata names the entry" \
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
check "the metadata's id is the identifier" grep -q "<id>$id</id>" "$metainfo"

((failures == 0))
