#!/usr/bin/env bash
# Builds the libFuzzer targets (in build-asan/, the AddressSanitizer +
# UndefinedBehaviorSanitizer tree of scripts/sanitize.sh, clang-14) and runs
# each for SECONDS from its corpus.
#
#   fuzz/run.sh SECONDS [TARGET...]    default: every target
#
# Each target's corpus grows in build-asan/fuzzing/corpus/<target>/ (its
# starting inputs made by make_corpus.sh); a crash, a hang (one input over
# 1 s), one allocation over 512 MB or a process over 2 GB stops that target
# and leaves the input in build-asan/fuzzing/artifacts/<target>/.
# The process limit is libFuzzer's own default: AddressSanitizer keeps the
# memory of freed blocks for reuse, so a fast target's resident size grows
# with the inputs it has run (flac_tags: 600 MB after 10 000, levelling at
# about 1 GB from 80 000, while its live heap stays near 25 MB). A size read from an input and trusted
# shows as one large allocation, which the 512 MB allocation limit stops.
# libFuzzer's hang limit is wall-clock time: on a busy machine, give a
# longer one with PELLORA_FUZZ_TIMEOUT=SECONDS and check the slow inputs
# it reports by replaying them alone.
# Ends non-zero when any target found something. Runs under nice -n 19,
# PELLORA_FUZZ_JOBS targets at a time (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: fuzz/run.sh SECONDS [TARGET...]}"
shift

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
. scripts/sanitizer_tree.sh
configure_asan_tree
work=build-asan/fuzzing

if [ $# -gt 0 ]; then targets=("$@"); else mapfile -t targets <build-asan/fuzz_targets.txt; fi
nice -n 19 cmake --build build-asan -j"${PELLORA_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

seeds=$work/seeds
rm -rf "$seeds"
fuzz/make_corpus.sh "$seeds" >/dev/null

dict_of() {
  case "$1" in
    dsd_id3 | flac_tags) echo id3 ;;
    folder_catalog | title_match) echo folder ;;
    ovra_config) echo ini ;;
    ffprobe_text) echo ffprobe ;;
    dr_search_page | dr_detail_page) echo html ;;
    cover_art) echo "" ;;
    *) echo json ;;
  esac
}

symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"
# Leaks are checked; the fuzz build has no third-party reports to silence.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# One target's run; its summary line goes to build-asan/fuzzing/logs/<target>.summary
# and its status is the fuzzer's.
fuzz_one() {
  local t="$1" corpus=$work/corpus/$1 artifacts=$work/artifacts/$1 log=$work/logs/$1.log
  mkdir -p "$corpus" "$artifacts" "$seeds/$t" "$work/logs"
  local args=(-max_total_time="$seconds" -timeout="${PELLORA_FUZZ_TIMEOUT:-1}" -report_slow_units=1 -rss_limit_mb=2048
              -malloc_limit_mb=512 -print_final_stats=1 -print_funcs=0 -artifact_prefix="$artifacts/")
  local dict status=0
  dict=$(dict_of "$t")
  [ -n "$dict" ] && args+=(-dict="fuzz/dict/$dict.dict")
  echo "== $t: ${seconds} s"
  # A limit around libFuzzer's own: a fuzzer that hangs while it reports
  # (seen once after an out-of-memory report) is killed, not waited for.
  timeout -k 10 $((seconds + 120)) nice -n 19 "build-asan/bin/fuzz_$t" "${args[@]}" "$corpus" "$seeds/$t" >"$log" 2>&1 || status=$?
  local last cov rate runs slowest rss
  last=$(grep -aE '^#[0-9]+' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/cov \1, ft \2/p' <<<"$last")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  slowest=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$log")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
  printf '%-18s %8s exec/s %10s runs  %-18s slowest %s s  peak %s MB\n' "$t" "${rate:-?}" \
    "${runs:-?}" "${cov:-?}" "${slowest:-?}" "${rss:-?}" >"$work/logs/$t.summary"
  if [ "$status" -ne 0 ]; then
    echo "!! $t stopped with status $status; log: $log; inputs in $artifacts/"
    grep -aE 'ERROR|SUMMARY|Test unit written' "$log" | head -n 5 || true
  fi
  return "$status"
}

# PELLORA_FUZZ_JOBS targets run at the same time (default 1; CI uses one
# per core).
parallel="${PELLORA_FUZZ_JOBS:-1}"
failed=()
declare -A pid_target=()
reap() {  # waits for one run to end and notes a finding
  local pid status=0
  wait -n -p pid || status=$?
  [ "$status" -ne 0 ] && failed+=("${pid_target[$pid]}")
  unset "pid_target[$pid]"
}
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  pid_target[$!]="$t"
  [ "${#pid_target[@]}" -ge "$parallel" ] && reap
done
while [ "${#pid_target[@]}" -gt 0 ]; do reap; done

echo "== fuzz summary (${seconds} s each)"
for t in "${targets[@]}"; do cat "$work/logs/$t.summary" 2>/dev/null || echo "$t: no summary"; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets with findings: ${failed[*]}" >&2
  exit 1
fi
