#!/usr/bin/env bash
# The player kit against the library's song player at length: SONGS songs made from
# seeds or changed bytes (all of their subsongs), SECONDS of ticks each, every FM register
# write compared (tests/edlib/oracle_test.cpp; make test runs a short version).
#   scripts/kit-oracle.sh [BUILD] [SONGS] [SECONDS]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build} songs=${2:-1000} seconds=${3:-60}
EGATORUS_ORACLE_SONGS=$songs EGATORUS_ORACLE_SECONDS=$seconds \
  "$build/test_edlib" --gtest_filter='KitAgainstTheLibrary.*' --gtest_brief=1
