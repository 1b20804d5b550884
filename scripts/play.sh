#!/usr/bin/env bash
# Sets up, builds and plays the game: in a window where there is a display; without one (or when
# the display cannot be opened), a headless demo in a temporary data directory, never the player's.
# Extra arguments go to the program instead (for example --window 720x1280, or --fullscreen).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" play
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DCOINPUSHER_TESTS=OFF \
      -DCOINPUSHER_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target coinpusher -j"$(nproc)"
game="$root/build/release/coinpusher"
# The README's commands use build/coinpusher: the release build, whichever script ran last.
ln -sfn "$game" "$root/build/coinpusher"

if [ $# -gt 0 ]; then
    exec "$game" "$@"
fi

demo_data=""
trap '[ -z "$demo_data" ] || rm -rf "$demo_data"' EXIT
demo() {
    demo_data="$(mktemp -d "${TMPDIR:-/tmp}/coinpusher-demo-XXXXXX")"
    echo "$1: playing a 60 s headless demo with autoplay in a temporary data directory (your own save" \
         "is not touched). Run ./scripts/play.sh from a desktop session for the window."
    "$game" --headless --seconds 60 --autoplay --data-dir "$demo_data"
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    demo "No display (DISPLAY and WAYLAND_DISPLAY are unset)"
    exit
fi

# Where the program keeps the save (docs/cli.md, --data-dir).
if [ -n "${COINPUSHER_DATA_DIR:-}" ]; then
    save="$COINPUSHER_DATA_DIR"
elif [ -n "${XDG_DATA_HOME:-}" ] && [ "${XDG_DATA_HOME#/}" != "$XDG_DATA_HOME" ]; then
    save="$XDG_DATA_HOME/coinpusher"
else
    save="$HOME/.local/share/coinpusher"
fi
echo "Playing in a window; the game saves to $save. Esc pauses; close the window to stop (your progress is kept)."
status=0
"$game" || status=$?
if [ "$status" -eq 3 ]; then
    # The window said why on the line above; a display that is set but gone lands here.
    demo "The display ${DISPLAY:-${WAYLAND_DISPLAY:-}} cannot be opened"
    exit
fi
exit "$status"
