#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, then makes the Debian
# package and checks it. Exits non-zero on any failure. PELLORA_TEST_FULL=1
# also runs the sanitizer jobs (scripts/sanitize.sh: the whole suite under AddressSanitizer
# + UndefinedBehaviorSanitizer, the threaded programs under ThreadSanitizer)
# and every fuzz target for 30 s from its corpus (fuzz/run.sh); any report,
# failed test or finding fails the run. CI runs it so (.ci/run); it takes
# the better part of an hour on two cores from a cold start, so the everyday
# run stops after the normal suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)" --timeout 600)
# The Debian package from this same build (CPack strips its copies of the
# programs; nothing is compiled again), checked as Debian's tools see it.
scripts/package.sh >/dev/null
scripts/check-package.sh
[ "${PELLORA_TEST_FULL:-0}" = 1 ] || exit 0
timed() {  # timed NAME COMMAND...: runs it and says how long it took
  local started=$SECONDS status=0
  "${@:2}" || status=$?
  echo "== $1: $((SECONDS - started)) s, status $status"
  return "$status"
}
timed "sanitizers (address, undefined)" scripts/sanitize.sh address
timed "sanitizers (thread)" scripts/sanitize.sh thread
# libFuzzer's hang limit is wall-clock time; 5 s keeps a slow disk from
# passing for a hang here (longer runs use the 1 s default, see README).
timed "fuzz targets, 30 s each" env PELLORA_FUZZ_TIMEOUT=5 PELLORA_FUZZ_JOBS="$(nproc)" fuzz/run.sh 30
