#!/usr/bin/env bash
# The sanitizer jobs of CI, each in a build folder of its own:
#
#   scripts/sanitize.sh address   build-asan: the whole tree with
#                                 AddressSanitizer + UndefinedBehaviorSanitizer
#                                 (no recovery), the whole suite through ctest
#                                 (the fuzz targets are built here too, for
#                                 fuzz/run.sh)
#   scripts/sanitize.sh thread    build-tsan: ThreadSanitizer, only the test
#                                 programs whose code runs threads (their
#                                 sources say so), run whole
#   scripts/sanitize.sh           both, address first
#
# Any sanitizer report fails the job, also one written by a child process or
# while a test had redirected its standard error: every report goes to a log
# file under build-*/sanitizer-logs/, and a job with any such file fails.
# Suppressions (scripts/sanitizers/*.supp) are only for reports inside
# third-party libraries, each with the reason next to it.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer" TSAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"
jobs="${PELLORA_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export QT_QPA_PLATFORM=offscreen

# The programs under ThreadSanitizer are the test programs whose source
# says "// Runs threads: ..." (see cmake/PelloraTests.cmake): configuring
# the tree lists them in build-tsan/threaded_tests.txt.

. scripts/sanitizer_tree.sh

# Fails when the folder holds a report; prints each one.
check_logs() {
  local dir="$1" found=0 f
  for f in "$dir"/*; do
    [ -s "$f" ] || continue
    found=1
    echo "---- sanitizer report: $f" >&2
    cat "$f" >&2
  done
  return "$found"
}

# ThreadSanitizer maps memory at fixed places; a large ASLR range can break
# that, so its programs run with address randomisation off when possible.
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then no_aslr=(setarch "$(uname -m)" -R); fi

address_job() {
  local dir=build-asan logs="$root/build-asan/sanitizer-logs"
  configure_asan_tree
  rm -rf "$logs" && mkdir -p "$logs"
  export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:log_path=$logs/asan"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/sanitizers/ubsan.supp:log_path=$logs/ubsan"
  # Bounds on how long a computation may take (not time limits of requests
  # or children) get headroom: parsing runs several times slower here.
  export PELLORA_TEST_TIME_FACTOR="${PELLORA_TEST_TIME_FACTOR:-3}"
  # The build runs test programs (test discovery), so the options are set first.
  local started=$SECONDS
  cmake --build "$dir" -j"$jobs"
  echo "== address: build $((SECONDS - started)) s"
  rm -f "$logs"/*
  local status=0
  started=$SECONDS
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 900) || status=$?
  echo "== address: suite $((SECONDS - started)) s"
  check_logs "$logs" || status=1
  return "$status"
}

# Runs one test program of DIR whole; its output is shown only when it fails.
run_whole() {
  local dir="$1" name="$2" exe
  exe="$dir/tests/$name"
  [ -x "$exe" ] || exe="$dir/bin/$name"
  local started=$SECONDS
  if (cd "$dir/tests" && "${no_aslr[@]}" "$root/$exe" >"$root/$dir/$name.out" 2>&1); then
    echo "passed: $name ($((SECONDS - started)) s)"
  else
    echo "FAILED: $name" >&2
    tail -n 60 "$root/$dir/$name.out" >&2
    return 1
  fi
}

thread_job() {
  local dir=build-tsan logs="$root/build-tsan/sanitizer-logs"
  configure_tsan_tree
  rm -rf "$logs" && mkdir -p "$logs"
  export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:suppressions=$root/scripts/sanitizers/tsan.supp:log_path=$logs/tsan"
  export PELLORA_TEST_TIME_FACTOR="${PELLORA_TEST_TIME_FACTOR:-5}"
  local targets=()
  mapfile -t targets < <(grep -v '^$' "$dir/threaded_tests.txt")
  [ ${#targets[@]} -gt 0 ] || { echo "no ThreadSanitizer programs listed in $dir/threaded_tests.txt" >&2; return 1; }
  local started=$SECONDS
  cmake --build "$dir" -j"$jobs" --target redudedid lookup "${targets[@]}"
  echo "== thread: build $((SECONDS - started)) s"
  started=$SECONDS
  rm -f "$logs"/*
  local status=0 t running=0
  # Each program runs whole (every test in one process), `jobs` at a time.
  for t in "${targets[@]}"; do
    run_whole "$dir" "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then wait -n || status=1; running=$((running - 1)); fi
  done
  while [ "$running" -gt 0 ]; do wait -n || status=1; running=$((running - 1)); done
  echo "== thread: programs $((SECONDS - started)) s"
  check_logs "$logs" || status=1
  return "$status"
}

case "${1:-all}" in
  address) address_job ;;
  thread) thread_job ;;
  all) address_job && thread_job ;;
  *) echo "usage: scripts/sanitize.sh [address|thread|all]" >&2; exit 2 ;;
esac
