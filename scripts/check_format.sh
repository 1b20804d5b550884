#!/usr/bin/env bash
# Checks that every C++ file under src/, tests/ and bench/ is formatted as .clang-format asks.
# Prints the files that are not and how to mend them, and exits 1; exits 0 quietly when all are.
# With --fix it formats them in place instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if ! command -v clang-format >/dev/null 2>&1; then
    echo "check_format: clang-format not found, skipped"
    exit 0
fi
mapfile -t files < <(find src tests bench -name '*.cpp' -o -name '*.hpp' -o -name '*.h' | sort)
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
bad=()
for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
    printf 'check_format: not formatted: %s\n' "${bad[@]}" >&2
    echo "check_format: run scripts/check_format.sh --fix (or clang-format -i FILE)" >&2
    exit 1
fi
