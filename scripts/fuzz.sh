#!/usr/bin/env bash
# Fuzzes the board snapshot reader for SECONDS (default 30) with libFuzzer. Exits non-zero when the
# fuzzer finds a crash, a leak or undefined behaviour; skips when clang++ is not installed.
set -euo pipefail

seconds="${1:-30}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ not found, skipped"
    exit 0
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build-fuzz"
mkdir -p "$out/corpus" "$out/seeds" "$out/crashes"

sources=("$root/src/persistence/game_data.cpp" "$root/src/persistence/nrbf.cpp"
         "$root/src/persistence/vector_text.cpp")
flags=(-std=c++20 -g -O1 -Wall -Wextra -fno-omit-frame-pointer -fno-sanitize-recover=undefined -I"$root/src")

clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined \
    "$root/tests/fuzz/game_data_fuzz.cpp" "${sources[@]}" -o "$out/game_data_fuzz"
clang++ "${flags[@]}" -fsanitize=address,undefined \
    "$root/tests/fuzz/game_data_seeds.cpp" "${sources[@]}" -o "$out/game_data_seeds"
"$out/game_data_seeds" "$out/seeds"

# New inputs go to corpus/ and are kept between runs; seeds/ is rewritten each time.
exec "$out/game_data_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/crashes/" "$out/corpus" "$out/seeds"
