#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (optimised, with debug info).
set -euo pipefail
cd "$(dirname "$0")/.."
# Let ccache share objects between checkouts in different folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# The test programs' own sources (not the code they test) compile at -O1
# with line tables only: about half the compile time of -O2 -g (20 s against
# 10 s for a test file of the lookup).
# PELLORA_WERROR=1 (CI) makes the project's warnings errors.
werror=OFF
[ "${PELLORA_WERROR:-0}" = 1 ] && werror=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" \
  -DPELLORA_TEST_COMPILE_OPTIONS="-O1;-g1" -DPELLORA_WERROR="$werror" >/dev/null
cmake --build build -j"$(nproc)"
