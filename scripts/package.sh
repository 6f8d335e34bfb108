#!/usr/bin/env bash
# Makes the Debian package from the build folder that ./test.sh or
# scripts/build.sh made (CPack's pass over it builds what is out of date,
# one file at a time; after ./test.sh there is nothing):
#   scripts/package.sh [BUILD_DIR]   ->  BUILD_DIR/pellora_<version>_<arch>.deb
# CPack installs the build under /usr into a scratch folder, strips the
# programs there (the build folder's copies keep their debug information),
# and asks dpkg-shlibdeps for the dependencies. Prints the package's path.
# Install it with: sudo apt install ./build/pellora_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if [ ! -f "$build/CPackConfig.cmake" ]; then
  [ "$build" = build ] || { echo "error: $build is not a configured build folder" >&2; exit 1; }
  scripts/build.sh
fi
build="$(realpath "$build")"

umask 022  # the package's folders and files as Debian wants them
# The same sources give the same package: time stamps from the last commit.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
  export SOURCE_DATE_EPOCH
fi
rm -f "$build"/pellora_*.deb
log="$build/package.log"
if ! (cd "$build" && cpack -G DEB) >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
rm -rf "$build/_CPack_Packages"
deb=$(ls "$build"/pellora_*.deb)
echo "$deb"
