#!/usr/bin/env bash
# Sets up, builds with address and undefined-behaviour sanitizers, checks the layering and the
# format of src/, runs every test suite (the window tests under Xvfb when it is installed), a short
# fuzzing run, builds, installs into a scratch root, runs and checks the Debian package, and builds
# the game for the browser and runs its smoke tests in headless Chromium.
# Ends with one line counting the tests: "N passed, N failed, N skipped"; each check says how it went
# on its own line, and a skipped test says why.
#
#   FUZZ_SECONDS=0 ./scripts/test.sh       # no fuzzing
#   CHECK_FORMAT=0 ./scripts/test.sh       # skip the formatting check (scripts/check_format.sh)
#   PACKAGE=0 ./scripts/test.sh            # skip the package check (scripts/package.sh)
#   WEB_TESTS=0 ./scripts/test.sh          # skip the browser build and its tests (tests/web/run.sh)
#   ./scripts/test.sh -R Headless          # extra arguments go to ctest
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/asan"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOINPUSHER_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# The README's run commands use build/coinpusher, whichever script built it last. The sanitizer
# build's program skips the leak check once it has opened a window (src/app/leak_check.cpp).
ln -sfn "$build/coinpusher" "$root/build/coinpusher"

# Each check prints one line and counts apart from the tests.
checks_failed=()
check() {
    local name="$1"
    shift
    if "$@"; then echo "$name: ok"; else
        echo "$name: FAILED"
        checks_failed+=("$name")
    fi
}
check layering "$root/scripts/check_layering.sh"
if [ "${CHECK_FORMAT:-1}" = 1 ]; then
    check format "$root/scripts/check_format.sh"
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
junit="$build/ctest-results.xml"
rm -f "$junit"
ctest_args=(--output-on-failure -j"$(nproc)" --timeout 900 --output-junit "$junit" "$@")
tests_status=0
if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest "${ctest_args[@]}" || tests_status=$?
else
    SDL_VIDEODRIVER=offscreen ctest "${ctest_args[@]}" || tests_status=$?
fi

# The fuzzer's own output goes to a log; one line here says how it went.
fuzz_seconds="${FUZZ_SECONDS:-30}"
fuzz_log="$build/fuzz.log"
fuzz() {
    local status=0 runs
    "$root/scripts/fuzz.sh" "$fuzz_seconds" >"$fuzz_log" 2>&1 || status=$?
    # One line per fuzz target: "fuzz: NAME: N runs in S s, nothing found".
    runs="$(sed -n 's/^fuzz: \([a-z_]*\): \([0-9]*\) runs.*/\1 \2/p' "$fuzz_log" | paste -sd, - | sed 's/,/, /g' || true)"
    if [ "$status" -ne 0 ]; then
        tail -n 30 "$fuzz_log"
        echo "fuzz: FAILED with status $status (log: $fuzz_log; crashing inputs in build-fuzz/crashes/)"
        return 1
    fi
    if grep -q 'clang++ not found' "$fuzz_log"; then
        echo "fuzz: skipped, clang++ not found"
    else
        echo "fuzz: ${fuzz_seconds} s a target (${runs:-no figures}), no crash, leak or undefined behaviour (log: $fuzz_log)"
    fi
}
if [ "$fuzz_seconds" != 0 ]; then
    echo "fuzz: building the fuzzers and running each for ${fuzz_seconds} s (FUZZ_SECONDS=0 skips this)"
    check fuzz fuzz
fi

# The Debian package: built, installed into a scratch root, run from there and checked by lintian.
if [ "${PACKAGE:-1}" = 1 ]; then
    echo "package: building the .deb and trying it in a scratch root"
    check package "$root/scripts/package.sh" --check
fi

# The browser build and its smoke tests in headless Chromium, as one check (WEB_TESTS=0 skips them).
if [ "${WEB_TESTS:-1}" = 1 ]; then
    echo "web: building for the browser and running its smoke tests in headless Chromium (WEB_TESTS=0 skips this)"
    check web "$root/tests/web/run.sh"
fi

# A skipped test says why: the line after gtest's "Skipped" in its output.
skipped_reasons() {
    awk '
        /<testcase / { name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name); notrun = /status="notrun"/ }
        notrun && /: Skipped$/ { getline reason; print "skipped: " name ": " reason; notrun = 0 }
    ' "$junit"
}
attribute() { sed -n "s/^[[:space:]]*$1=\"\([0-9]*\)\".*/\1/p" "$junit" | head -1; }
total=0 failures=0 skipped=0
if [ -f "$junit" ]; then
    total="$(attribute tests)"
    failures="$(attribute failures)"
    skipped="$(attribute skipped)"
    skipped_reasons
fi
total=${total:-0} failures=${failures:-0} skipped=${skipped:-0}
# ctest failing without a failed test (a crash in discovery, no tests at all) is a failure too.
if [ "$tests_status" -ne 0 ] && [ "$failures" -eq 0 ]; then failures=1; fi
passed=$((total - failures - skipped))
[ "$passed" -ge 0 ] || passed=0
echo
if [ ${#checks_failed[@]} -gt 0 ]; then echo "checks failed: ${checks_failed[*]}"; fi
echo "${passed} passed, ${failures} failed, ${skipped} skipped"
[ "$failures" -eq 0 ] && [ ${#checks_failed[@]} -eq 0 ]
