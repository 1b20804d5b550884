#!/usr/bin/env bash
# Installs the Debian 12 packages the game needs, when any is missing (through sudo when not root).
#
#   scripts/setup.sh play    # what building and playing need (play.sh)
#   scripts/setup.sh         # that, and what the tests, benchmarks, fuzzing and packaging need (test.sh)
#
# The test set also makes the German locale that the number-formatting tests switch to.
set -euo pipefail
mode="${1:-test}"
case "$mode" in
    play | test) ;;
    *)
        echo "setup: unknown set \"$mode\"; use play or test" >&2
        exit 2
        ;;
esac

# Building and playing.
packages=(build-essential cmake pkg-config
          libbullet-dev libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 libimgui-dev
          libsqlite3-dev libstb-dev libcli11-dev nlohmann-json3-dev fonts-dejavu-core)
if [ "$mode" = test ]; then
    # Tests and benchmarks; clang and its runtime for the fuzzer; a display server for the window
    # tests; gnuplot for the balance pictures; the German locale; the package and its checker.
    packages+=(git libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth
               gnuplot-nox locales dpkg-dev file lintian)
fi

run_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "setup: needs root or sudo to run: $*" >&2
        return 1
    fi
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    run_as_root apt-get update -qq
    run_as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$mode" = test ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "Making the German locale de_DE.UTF-8 for the locale tests"
    run_as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
