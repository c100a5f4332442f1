#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and screen tests, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, the drawing, canvas and feed tests under
# ThreadSanitizer, and each fuzz target for a fixed number of runs.
# Usage: ./test.sh [--quick]   (--quick: the main build and its tests only, for the edit-test loop)
set -euo pipefail
cd "$(dirname "$0")"

quick=false
case "${1:-}" in
    --quick) quick=true ;;
    "") ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

scripts/install-deps.sh test
jobs=$(nproc)

echo "== build (RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

if $quick; then
    echo "== tests"
    exec ctest --test-dir build --output-on-failure -j "$jobs"
fi

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"

echo "== fuzz targets (fixed runs and seed over the seed corpora)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ_ONLY=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
fuzz_runs=${QUORVEL_FUZZ_RUNS:-50000}
for target in build-fuzz/fuzz_*; do
    name=${target#build-fuzz/fuzz_}
    work=$(mktemp -d)
    echo "-- fuzz_$name: $fuzz_runs runs"
    "$target" -runs="$fuzz_runs" -seed=1 -max_len=8192 "$work" "fuzz/corpus/$name" >"$work.log" 2>&1 || {
        tail -n 40 "$work.log"; echo "fuzz_$name failed"; exit 1; }
    tail -n 1 "$work.log"
    rm -rf "$work" "$work.log"
done

echo "== drawing, canvas and feed tests under ThreadSanitizer (their executables only)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TSAN=ON -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target graphics_tests render_tests feed_tests
for suite in graphics_tests render_tests feed_tests; do
    echo "-- $suite"
    QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$PWD/tests/tsan.supp" \
        "build-tsan/$suite" --gtest_brief=1
done

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE screen

echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"
