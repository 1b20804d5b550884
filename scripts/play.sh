#!/usr/bin/env bash
# Sets up, builds and plays the game: in a window where there is a display, headless otherwise.
# Extra arguments go to the program (for example --window 720x1280, or --headless --seconds 60).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DCOINPUSHER_TESTS=OFF \
      -DCOINPUSHER_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target coinpusher -j"$(nproc)"
game="$root/build/release/coinpusher"
# The README's run commands use build/coinpusher, whichever script built it last.
ln -sfn "$game" "$root/build/coinpusher"

if [ $# -gt 0 ]; then
    exec "$game" "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$game"
fi
echo "No display found: playing 60 seconds headless with autoplay instead (run with a display for the window)."
exec "$game" --headless --seconds 60 --autoplay
