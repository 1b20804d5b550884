#!/usr/bin/env bash
# Sets up, builds with address and undefined-behaviour sanitizers, and runs every test suite, the
# windowed smoke test under Xvfb when it is installed, and a short fuzzing run of the snapshot reader.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/asan"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOINPUSHER_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" --timeout 900
else
    SDL_VIDEODRIVER=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 900
fi
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
