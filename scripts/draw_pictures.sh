#!/usr/bin/env bash
# Redraws the pictures the game makes of itself: the README's screenshot (docs/screenshot.png) and
# the icon at the sizes a desktop asks for (data/icons/coinpusher-N.png). Each is a screenshot run of
# the program on a fixed seed in a data directory of its own; the icon is the middle of a square
# window's board, cut and scaled with ImageMagick's convert.
#
#   ./scripts/draw_pictures.sh [PROGRAM]     # default build/coinpusher; needs a display or Xvfb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="${1:-$root/build/coinpusher}"
if [ ! -x "$game" ]; then
    echo "draw_pictures: no program at $game; run ./scripts/play.sh first or name one" >&2
    exit 1
fi
if ! command -v convert >/dev/null 2>&1; then
    echo "draw_pictures: needs ImageMagick's convert (apt-get install imagemagick) for the icon" >&2
    exit 1
fi
display=()
if [ -z "${DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null 2>&1 || { echo "draw_pictures: needs a display or xvfb-run" >&2; exit 1; }
    display=(xvfb-run -a -s "-screen 0 1280x1280x24")
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/coinpusher-pictures-XXXXXX")"
trap 'rm -rf "$work"' EXIT
shoot() {  # NAME SIZE SECONDS FILE
    ASAN_OPTIONS=detect_leaks=0 "${display[@]}" "$game" --data-dir "$work/$1" --scene 1 --window "$2" \
        --seed 7 --autoplay --taps-per-second 3 --seconds "$3" --screenshot "$4" >/dev/null
}

# The README's picture: the board half a minute into play, at the window's default size.
shoot readme 540x960 30 "$root/docs/screenshot.png"

# The icon: the pile on the board, from a large square window.
shoot icon 1024x1024 25 "$work/square.png"
for size in 48 64 128 256 512; do
    convert "$work/square.png" -crop 460x460+282+330 +repage -resize "${size}x${size}" -strip \
        "$root/data/icons/coinpusher-$size.png"
done
echo "drew docs/screenshot.png and data/icons/coinpusher-{48,64,128,256,512}.png"
