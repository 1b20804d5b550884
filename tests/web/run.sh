#!/usr/bin/env bash
# Builds the browser version (scripts/web.sh --build-only) and runs its smoke tests in Debian's
# headless Chromium. One line at the end says how it went; the build's output goes to a log.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/tests/web"
log="$root/build/web-build.log"
mkdir -p "$root/build"
start=$(date +%s)
if ! "$root/scripts/web.sh" --build-only >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "web: FAILED to build (log: $log)"
    exit 1
fi
built=$(date +%s)
if [ ! -d "$here/node_modules/ws" ]; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
status=0
out="$root/build/web-tests.log"
(cd "$here" && node --test --test-concurrency=1 .) >"$out" 2>&1 || status=$?
done_at=$(date +%s)
grep -E '^# (first frame|tests|pass|fail)|^ *not ok' "$out" || true
if [ "$status" -ne 0 ]; then
    grep -B2 -A12 '^ *not ok' "$out" | head -n 80
    echo "web: smoke tests FAILED (log: $out)"
    exit 1
fi
echo "web: built in $((built - start)) s, smoke tests passed in $((done_at - built)) s (logs: $log, $out)"
