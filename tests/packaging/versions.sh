#!/usr/bin/env bash
# One version everywhere: the metainfo's latest release, the Debian
# changelog's latest entry and every program's --version say project()'s
# version.
#   versions.sh VERSION METAINFO CHANGELOG BIN_DIR PROGRAM...
# PROGRAM is an installed name; pellora-lookup is build/bin/lookup.
set -uo pipefail
version="$1" metainfo="$2" changelog="$3" bin="$4"
shift 4
status=0
fail() { echo "$*"; status=1; }

# Releases are listed newest first.
release=$(grep -o '<release [^>]*version="[^"]*"' "$metainfo" | head -n 1 | sed 's/.*version="\([^"]*\)"/\1/')
[ "$release" = "$version" ] || fail "the metainfo's latest release is \"$release\", project() says $version"

entry=$(head -n 1 "$changelog" | sed -n 's/^pellora (\([^)]*\)).*/\1/p')
[ "$entry" = "$version" ] || fail "the changelog's latest entry is \"$entry\", project() says $version"

for program in "$@"; do
  exe="$bin/$program"
  [ "$program" = pellora-lookup ] && exe="$bin/lookup"
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --version 2>&1) || fail "$exe --version failed"
  # The version as the last word of the one line printed.
  [[ $said =~ ^([^[:space:]]+[[:space:]])?([^[:space:]]+)$ && ${BASH_REMATCH[2]} == "$version" ]] ||
    fail "$exe --version says \"$said\", project() says $version"
done
exit "$status"
