# Sourced by scripts/sanitize.sh and fuzz/run.sh: the build folders of the
# sanitizer jobs, configured the same way by both (a second configuration
# with other flags would rebuild the whole folder).
#
#   build-asan   AddressSanitizer + UndefinedBehaviorSanitizer (no recovery)
#                for the whole tree, plus the libFuzzer targets of fuzz/
#   build-tsan   ThreadSanitizer
#
# clang-14 at -O1 with line tables only (enough for every report's stack,
# far cheaper to compile and link than full debug info), linked with lld.
# The test programs' own sources compile at -O0 (a test file of the lookup
# took 22 s at -O1 under ASan, 8.5 s at -O0); the code they test, the
# libraries, keeps -O1.

asan_flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
tsan_flags="-fsanitize=thread"

# configure_sanitizer_tree DIR FLAGS [CMAKE-ARGS...]
configure_sanitizer_tree() {
  local dir="$1" flags="$2"
  shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" -DCMAKE_C_FLAGS="$flags -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags -fuse-ld=lld" -DCMAKE_SHARED_LINKER_FLAGS="$flags -fuse-ld=lld" -DPELLORA_TEST_COMPILE_OPTIONS=-O0 "$@" >/dev/null
}

configure_asan_tree() { configure_sanitizer_tree build-asan "$asan_flags" -DPELLORA_FUZZ=ON; }
configure_tsan_tree() { configure_sanitizer_tree build-tsan "$tsan_flags"; }
