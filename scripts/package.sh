#!/usr/bin/env bash
# Builds the Debian package of the game (a release build packed by CPack) into build/package/.
# With --check it then installs the package into a scratch root, runs the installed program
# (--version and a 5 s headless game), and checks the package with lintian (no errors allowed).
#
#   ./scripts/package.sh            # build/package/coinpusher_VERSION_ARCH.deb
#   ./scripts/package.sh --check    # and try it
#   sudo dpkg -i build/package/coinpusher_*.deb    # install it for real (sudo apt remove coinpusher)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
check=0
case "${1:-}" in
    "") ;;
    --check) check=1 ;;
    *)
        echo "usage: $0 [--check]" >&2
        exit 2
        ;;
esac
build="$root/build/package"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOINPUSHER_TESTS=OFF -DCOINPUSHER_BENCH=OFF >/dev/null
cmake --build "$build" --target coinpusher install_texts -j"$(nproc)"
rm -f "$build"/coinpusher_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/coinpusher_*.deb)"
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Depends | sed 's/^/  /'
[ "$check" = 1 ] || exit 0

scratch="$(mktemp -d "${TMPDIR:-/tmp}/coinpusher-root-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
game="$scratch/root/usr/games/coinpusher"
for file in usr/games/coinpusher usr/share/applications/coinpusher.desktop \
            usr/share/icons/hicolor/256x256/apps/coinpusher.png usr/share/man/man6/coinpusher.6.gz \
            usr/share/doc/coinpusher/copyright usr/share/doc/coinpusher/changelog.gz; do
    [ -f "$scratch/root/$file" ] || { echo "package: /$file is missing" >&2; exit 1; }
done
"$game" --version
"$game" --headless --seconds 5 --autoplay --data-dir "$scratch/data" >"$scratch/run.txt"
head -n 1 "$scratch/run.txt"
if command -v man >/dev/null 2>&1; then
    man -l "$scratch/root/usr/share/man/man6/coinpusher.6.gz" 2>&1 >/dev/null | sed 's/^/man: /'
fi
if command -v lintian >/dev/null 2>&1; then
    echo "lintian:"
    lintian --fail-on error --display-info "$deb" | sed 's/^/  /'
    status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] || { echo "package: lintian found errors" >&2; exit 1; }
else
    echo "package: lintian is not installed (scripts/setup.sh installs it); not checked"
fi
echo "package: installed, ran and checked"
