#!/usr/bin/env bash
# The bash completions of the four programs, through bash-completion as an
# interactive shell would load it. Each case is a command line, the cursor
# at its end, and the words that must be offered, sorted; folders are
# offered without their slash.
#   completions.sh COMPLETIONS_DIR
set -uo pipefail
dir="$(realpath "$1")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch a.flac B.DSF c.dff song.mp3 notes.txt plot.png index.sqlite page.html
mkdir sub

# offered COMMAND LINE: the words offered for LINE, sorted, on one line.
offered() {
  LC_ALL=C bash --norc --noprofile -c '
    . /usr/share/bash-completion/bash_completion
    . "$1/$2"
    line=$3
    # As readline splits it: "=" is a word of its own.
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *" " || $line == *"=" ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    fn=$(complete -p "$2" | sed -E "s/.*-F ([^ ]+) .*/\1/")
    "$fn" "$2" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' _ "$dir" "$1" "$2"
}

cases=(
  # command | line | offered
  "pellora|pellora --v|--version"
  "pellora|pellora |B.DSF a.flac c.dff sub"
  "pellora|pellora -- |B.DSF a.flac c.dff sub"
  "pellora-lookup|pellora-lookup --|-- --alternatives --help --json --version"
  "pellora-lookup|pellora-lookup --help |"
  "pellora-lookup|pellora-lookup --json |B.DSF a.flac c.dff sub"
  "pellora-lookup|pellora-lookup a.flac --|"
  "redudedid|redudedid --dump|--dump_database"
  "redudedid|redudedid -t h|h ht htb htbw htbwa"
  "redudedid|redudedid --tables=tb|tb tbw tbwa"
  "redudedid|redudedid --compress v|v very_hard very_soft vh"
  "redudedid|redudedid -q w|worst worst_alb"
  "redudedid|redudedid -o |sub"
  "redudedid|redudedid -r |sub"
  "redudedid|redudedid -f |B.DSF a.flac c.dff song.mp3 sub"
  "redudedid|redudedid --hist --plot_png |plot.png sub"
  "redudedid|redudedid --files_list |B.DSF a.flac c.dff index.sqlite notes.txt page.html plot.png song.mp3 sub"
  "pellora-scan|pellora-scan --re|--refresh-online --rescan --review"
  "pellora-scan|pellora-scan --only |better-pressing errors suspicious"
  "pellora-scan|pellora-scan --list --only=b|better-pressing"
  "pellora-scan|pellora-scan --index |index.sqlite sub"
  "pellora-scan|pellora-scan --html |page.html sub"
  "pellora-scan|pellora-scan --note |"
  "pellora-scan|pellora-scan --offline |sub"
  "pellora-scan|pellora-scan --unreview |sub"
)

status=0
for c in "${cases[@]}"; do
  IFS='|' read -r command line expected <<<"$c"
  got=$(offered "$command" "$line")
  if [ "$got" != "$expected" ]; then
    echo "\"$line\": offered \"$got\", expected \"$expected\""
    status=1
  fi
done
exit "$status"
