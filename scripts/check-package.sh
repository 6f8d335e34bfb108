#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made, as Debian's tools
# see it; any fault fails it:
#   scripts/check-package.sh [BUILD_DIR]
# - the control fields: name, project()'s version, section, maintainer, and
#   dependencies that dpkg-shlibdeps computed;
# - the file list: exactly the files the install rules list
#   (BUILD_DIR/packaging/package-files.txt), owned by root, programs 0755
#   and everything else 0644, nothing from the build folder;
# - unpacked with dpkg -x into a scratch root: every program stripped,
#   without a search path of its own, answering --version with the
#   version; pellora-scan scanning an empty folder through its scanning
#   program; the desktop entry, the metainfo (with its link to the entry
#   and the icon) and the manual pages validated where they lie;
# - lintian (pedantic): no error and no warning; what it says at info level
#   is listed, with why, in packaging/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build}")"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb="$build/pellora_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "error: no package $deb (scripts/package.sh makes it)" >&2; exit 1; }

status=0
fail() { echo "package: $*" >&2; status=1; }

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pellora ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", project() says $version"
[ "$(field Section)" = sound ] || fail "Section is \"$(field Section)\""
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for needed in libc6 libstdc++6 libavcodec libsqlite3; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed (did dpkg-shlibdeps run?): $depends"
done

# The file list, with owners and modes.
expected="$build/packaging/package-files.txt"
listing=$(dpkg-deb -c "$deb")
actual=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$listing" | sort)
if ! diff <(sed 's|^|usr/|' "$expected" | sort) <(echo "$actual") >"$build/package-files.diff"; then
  fail "its files differ from the install rules' list (< missing, > extra):"
  cat "$build/package-files.diff" >&2
fi
while read -r mode owner _ _ _ path _; do
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  case "$mode:$path" in
    d*) [ "$mode" = drwxr-xr-x ] || fail "folder $path has mode $mode" ;;
    *:./usr/bin/* | *:./usr/lib/pellora/*) [ "$mode" = -rwxr-xr-x ] || fail "$path has mode $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || fail "$path has mode $mode" ;;
  esac
done <<<"$listing"

# Unpacked.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for exe in "$root"/usr/bin/* "$root"/usr/lib/pellora/*; do
  name=$(basename "$exe")
  file -b "$exe" | grep -q ', stripped' || fail "$name is not stripped"
  if readelf -d "$exe" | grep -Eq '\((RPATH|RUNPATH)\)'; then fail "$name has a library search path"; fi
  for folder in "$build" "$PWD"; do
    if grep -qaF "$folder" "$exe"; then fail "$name holds the path $folder"; fi
  done
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --version 2>&1) || fail "$name --version failed: $said"
  [[ $said == *"$version" ]] || fail "$name --version says \"$said\""
done
# The installed pellora-scan finds its scanning program (an empty folder
# scanned into a scratch index).
if [ -x "$root/usr/bin/pellora-scan" ]; then
  mkdir -p "$root/scratch/music"
  said=$("$root/usr/bin/pellora-scan" --offline --index "$root/scratch/index.sqlite" "$root/scratch/music" 2>&1) ||
    fail "the installed pellora-scan did not scan an empty folder: $said"
  rm -rf "$root/scratch"
fi
for entry in "$root"/usr/share/applications/*.desktop; do
  said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $said"
  [ -z "$said" ] || fail "desktop-file-validate: $said"
done
appstreamcli validate-tree --no-net "$root" >"$build/package-appstream.log" 2>&1 ||
  { fail "appstreamcli validate-tree:"; cat "$build/package-appstream.log" >&2; }
for page in "$root"/usr/share/man/man1/*; do
  mandoc -T lint -W warning "$page" >&2 || fail "mandoc finds fault with $(basename "$page")"
done

# lintian: errors and warnings fail; the rest is shown.
lintian_args=(--display-info --pedantic --tag-display-limit 0 --fail-on error,warning)
[ "$(id -u)" -eq 0 ] && lintian_args+=(--allow-root)
lintian "${lintian_args[@]}" "$deb" >"$build/lintian.log" 2>&1 || fail "lintian reports errors or warnings:"
cat "$build/lintian.log"

[ "$status" -eq 0 ] && echo "package: $deb is sound ($(du -k "$deb" | cut -f1) KiB)"
exit "$status"
