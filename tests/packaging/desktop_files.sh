#!/usr/bin/env bash
# The desktop entry, the AppStream metainfo and the MIME definitions pass
# their validators without a word: desktop-file-validate prints nothing,
# appstreamcli finds no error and no warning (it exits 3 on either), and
# update-mime-database reads the MIME file and makes both types from it.
# Every screenshot the metainfo names by URL_BASE/NAME is SCREENSHOTS/NAME.
#   desktop_files.sh ENTRY.desktop METAINFO.xml MIME.xml URL_BASE SCREENSHOTS
set -uo pipefail
entry="$1" metainfo="$2" mime="$3" url_base="$4" screenshots="$5"
status=0

said=$(desktop-file-validate "$entry" 2>&1) || status=1
if [ -n "$said" ]; then echo "$said"; status=1; fi

appstreamcli validate --no-net --explain "$metainfo" || status=1
images=$(sed -n 's|.*<image[^>]*>\([^<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$images" ] || { echo "the metainfo names no screenshot"; status=1; }
for url in $images; do
  name=${url#"$url_base"/}
  if [ "$name" = "$url" ] || [ ! -f "$screenshots/$name" ]; then
    echo "screenshot $url is not in $screenshots"
    status=1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mime/packages"
cp "$mime" "$work/mime/packages/"
said=$(update-mime-database -V "$work/mime" 2>&1) || { echo "$said"; status=1; }
if grep -Ei 'warning|error' <<<"$said"; then status=1; fi
for type in x-dsf x-dff; do
  [ -f "$work/mime/audio/$type.xml" ] || { echo "audio/$type was not defined by $mime"; status=1; }
done
exit "$status"
