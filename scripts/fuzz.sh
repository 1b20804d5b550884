#!/usr/bin/env bash
# Fuzzes the board snapshot reader (with the restore plan a load makes of what it reads) and the
# preference values the game reads, SECONDS each (default 30), with libFuzzer. The snapshot fuzzer
# starts from real snapshots of several sizes kept in tests/fuzz/corpus/ and from the writer's own.
# Exits non-zero when a fuzzer finds a crash, a leak or undefined behaviour; skips when clang++ is
# not installed. The fuzzers' output goes to build-fuzz/*.log; one summary line each is printed.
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
mkdir -p "$out/corpus" "$out/prefs-corpus" "$out/seeds" "$out/crashes"

snapshot_sources=("$root/src/persistence/game_data.cpp" "$root/src/persistence/nrbf.cpp"
                  "$root/src/persistence/vector_text.cpp" "$root/src/persistence/restore_plan.cpp"
                  "$root/src/platform/assert.cpp")
prefs_sources=("$root/src/inventory/stored_values.cpp" "$root/src/platform/format.cpp"
               "$root/src/persistence/date_binary.cpp" "$root/src/platform/assert.cpp"
               "$root/src/platform/prefs_sqlite.cpp")
# With assertions on, a broken invariant (a refusal without a reason, say) aborts and the fuzzer reports it.
flags=(-std=c++20 -g -O1 -Wall -Wextra -fno-omit-frame-pointer -fno-sanitize-recover=undefined
       -DCOINPUSHER_ASSERTIONS=1 -I"$root/src")

clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined \
    "$root/tests/fuzz/game_data_fuzz.cpp" "${snapshot_sources[@]}" -o "$out/game_data_fuzz"
clang++ "${flags[@]}" -fsanitize=address,undefined \
    "$root/tests/fuzz/game_data_seeds.cpp" "${snapshot_sources[@]}" -o "$out/game_data_seeds"
clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined \
    "$root/tests/fuzz/prefs_values_fuzz.cpp" "${prefs_sources[@]}" -lsqlite3 -o "$out/prefs_values_fuzz"
"$out/game_data_seeds" "$out/seeds"

# Real snapshots are 5-12 KB; the limit leaves room to grow them.
status=0
run() {
    local name="$1"
    shift
    if "$out/$name" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$out/crashes/" "$@" >"$out/$name.log" 2>&1; then
        echo "fuzz: $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name.log" | grep -o '[0-9]*$') runs in ${seconds} s, nothing found"
    else
        echo "fuzz: $name FOUND A FAULT; see $out/$name.log and $out/crashes/"
        status=1
    fi
}
# New inputs go to the corpus directories and are kept between runs; seeds/ is rewritten each time.
run game_data_fuzz "$out/corpus" "$out/seeds" "$root/tests/fuzz/corpus"
run prefs_values_fuzz "$out/prefs-corpus"
exit "$status"
