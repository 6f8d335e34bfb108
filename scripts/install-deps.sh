#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Only what is missing is installed; apt-get runs without questions.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  qt6-base-dev libqcustomplot-dev
  libtag1-dev libsqlite3-dev sqlite3 libcurl4-openssl-dev nlohmann-json3-dev
  libpcre2-dev libfftw3-dev nettle-dev libpng-dev libjpeg-dev libgumbo-dev libcli11-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libchromaprint-dev libebur128-dev libxxhash-dev
  ffmpeg libchromaprint-tools sox flac wavpack xvfb xauth sound-theme-freedesktop
  # scripts/mp3_synthesis_window.py, which a test runs against the decoder.
  python3
  chromium
  qt6-translations-l10n
  clang-14 libfuzzer-14-dev llvm-14 lld-14
  # The package and its checks (scripts/package.sh, scripts/check-package.sh,
  # tests/packaging): dpkg-shlibdeps, the validators, the linters.
  dpkg-dev file desktop-file-utils appstream shared-mime-info lintian mandoc groff-base bash-completion
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "error: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q </dev/null
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
