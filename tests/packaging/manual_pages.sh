#!/usr/bin/env bash
# Every manual page passes mandoc's lint at warning level and groff's
# warnings (groff exits 0 even then, so any message fails).
#   manual_pages.sh PAGE.1.gz...
set -uo pipefail
status=0
for page in "$@"; do
  if ! mandoc -T lint -W warning "$page"; then
    echo "mandoc finds fault with $page"
    status=1
  fi
  said=$(zcat "$page" | groff -ww -z -man 2>&1)
  if [ -n "$said" ]; then
    echo "groff on $page: $said"
    status=1
  fi
done
exit "$status"
