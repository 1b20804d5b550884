#!/usr/bin/env bash
# Builds the game for web browsers into build/web/ and serves it on 127.0.0.1.
#
#   ./scripts/web.sh                 # install, build, serve (prints the address; Ctrl-C stops)
#   ./scripts/web.sh --build-only    # install and build, no server (tests, CI)
#   ./scripts/web.sh --port 8765     # another port (default 8080)
#   ./scripts/web.sh --bench         # also the physics benchmark for node, in build/web-bench/
#
# Emscripten and Chromium come from Debian's archive. SDL2, Bullet, SQLite and Dear ImGui are
# Debian's own source packages, fetched through a private apt configuration under
# build/web-deps/apt (the machine's sources and package lists stay as they were) and built once
# with emscripten into build/web-deps/prefix.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/build/web-deps"
out="$root/build/web"
port=8080
serve=1
bench=0
while [ $# -gt 0 ]; do
    case "$1" in
        --build-only) serve=0 ;;
        --bench) bench=1; serve=0 ;;
        --port) port="$2"; shift ;;
        --port=*) port="${1#--port=}" ;;
        -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "web.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
    shift
done
jobs="$(nproc)"

# --- Debian packages --------------------------------------------------------------------------
packages=(emscripten chromium dpkg-dev cmake tcl fonts-dejavu-core libstb-dev nlohmann-json3-dev
          libcli11-dev nodejs)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "web.sh: installing ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's emscripten runs its JavaScript tools with the machine's node, which must find Debian's
# node modules (acorn among them).
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
export EM_CACHE="$deps/em-cache"
mkdir -p "$EM_CACHE"
if [ ! -e "$EM_CACHE/sysroot" ] && [ -d /usr/share/emscripten/cache/sysroot ]; then
    # The package's cache is read-only; ours starts as a copy of it and gains the libraries
    # emscripten builds on first use.
    cp -a /usr/share/emscripten/cache/. "$EM_CACHE/"
fi

# --- Debian source packages, through a private apt configuration -------------------------------
apt_dir="$deps/apt"
src="$deps/src"
prefix="$deps/prefix"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$src" "$prefix/include" "$prefix/lib"
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
# The same archive the machine installs from, read from its own sources.
mirror="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
          sed -nE 's/^(URIs:[[:space:]]*|deb[[:space:]]+(\[[^]]*\][[:space:]]+)?)(https?:\/\/[^[:space:]]+\/debian)\/?([[:space:]].*)?$/\3/p' |
          head -1 || true)"
mirror="${mirror%/}"
[ -n "$mirror" ] || { echo "web.sh: no Debian archive found in the apt sources" >&2; exit 1; }
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $codename main" \
    >"$apt_dir/sources.list"
apt_private=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/none"
             -o "Dir::State=$apt_dir" -o "Dir::State::Lists=$apt_dir/lists"
             -o "Dir::Cache=$apt_dir" -o "Dir::Cache::Archives=$apt_dir/archives"
             -o "Dir::State::status=/var/lib/dpkg/status" -o "APT::Sandbox::User=$(id -un)")
source_dir() { find "$src" -maxdepth 1 -type d -name "$1-*" | sort | tail -1; }
need_sources=()
wanted=(libsdl2 bullet sqlite3 imgui)
[ "$bench" = 0 ] || wanted+=(benchmark)
for p in "${wanted[@]}"; do
    [ -n "$(source_dir "$p")" ] || need_sources+=("$p")
done
if [ ${#need_sources[@]} -gt 0 ]; then
    echo "web.sh: fetching the Debian source packages ${need_sources[*]}"
    apt-get "${apt_private[@]}" -qq update
    (cd "$src" && apt-get "${apt_private[@]}" -qq source "${need_sources[@]}" >/dev/null)
fi

# --- the libraries, built once ----------------------------------------------------------------
lib_flags="-O3 -msimd128"
if [ ! -f "$prefix/lib/libSDL2.a" ]; then
    echo "web.sh: building SDL2"
    emcmake cmake -S "$(source_dir libsdl2)" -B "$deps/build/sdl2" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$lib_flags" -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
        -DSDL_TEST=OFF -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF >"$deps/sdl2.log" 2>&1
    cmake --build "$deps/build/sdl2" -j"$jobs" >>"$deps/sdl2.log" 2>&1
    cmake --install "$deps/build/sdl2" >>"$deps/sdl2.log" 2>&1
fi
# Bullet without wasm SIMD: clang 14's vectorised Bullet loses coins through the board and over its
# walls (bench_physics_board under node: 6 of 100 coins lost, none without it).
bullet_flags="-O2"
if [ ! -f "$prefix/lib/libBulletDynamics.a" ] || [ "$(cat "$prefix/lib/bullet.flags" 2>/dev/null)" != "$bullet_flags" ]; then
    echo "web.sh: building Bullet"
    rm -rf "$deps/build/bullet"
    emcmake cmake -S "$(source_dir bullet)" -B "$deps/build/bullet" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS="$bullet_flags" -DCMAKE_C_FLAGS="$bullet_flags" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
        -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF \
        -DBUILD_CLSOCKET=OFF -DBUILD_BULLET3=OFF -DINSTALL_LIBS=ON >"$deps/bullet.log" 2>&1
    cmake --build "$deps/build/bullet" -j"$jobs" --target LinearMath BulletCollision BulletDynamics \
        >>"$deps/bullet.log" 2>&1
    b="$deps/build/bullet/src"
    cp "$b/LinearMath/libLinearMath.a" "$b/BulletCollision/libBulletCollision.a" \
       "$b/BulletDynamics/libBulletDynamics.a" "$prefix/lib/"
    mkdir -p "$prefix/include/bullet"
    (cd "$(source_dir bullet)/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
    echo "$bullet_flags" >"$prefix/lib/bullet.flags"
fi
if [ ! -f "$prefix/lib/libsqlite3.a" ]; then
    echo "web.sh: building SQLite"
    sq="$deps/build/sqlite3"
    mkdir -p "$sq"
    # The single-file form of the library is generated from the source tree by its own tools.
    (cd "$sq" && "$(source_dir sqlite3)/configure" --disable-tcl >"$deps/sqlite3.log" 2>&1 &&
        make -j"$jobs" sqlite3.c >>"$deps/sqlite3.log" 2>&1)
    emcc -O2 -c "$sq/sqlite3.c" -o "$sq/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
        -DSQLITE_DEFAULT_MEMSTATUS=0 >>"$deps/sqlite3.log" 2>&1
    emar rcs "$prefix/lib/libsqlite3.a" "$sq/sqlite3.o"
    cp "$sq/sqlite3.h" "$prefix/include/"
fi
if [ ! -f "$prefix/lib/libimgui.a" ]; then
    echo "web.sh: building Dear ImGui"
    im="$(source_dir imgui)"
    ib="$deps/build/imgui"
    mkdir -p "$ib" "$prefix/include/imgui"
    for f in imgui imgui_draw imgui_tables imgui_widgets; do
        em++ -O2 -msimd128 -c "$im/$f.cpp" -o "$ib/$f.o" -I"$im"
    done
    emar rcs "$prefix/lib/libimgui.a" "$ib"/*.o
    cp "$im"/imgui.h "$im"/imconfig.h "$im"/imgui_internal.h "$im"/imstb_*.h "$prefix/include/imgui/"
fi
if [ "$bench" = 1 ] && [ ! -f "$prefix/lib/libbenchmark.a" ]; then
    echo "web.sh: building Google Benchmark"
    emcmake cmake -S "$(source_dir benchmark)" -B "$deps/build/benchmark" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS="$lib_flags" -DCMAKE_INSTALL_PREFIX="$prefix" -DGIT_VERSION=0.0.0 -DBENCHMARK_ENABLE_TESTING=OFF \
        -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
        >"$deps/benchmark.log" 2>&1
    cmake --build "$deps/build/benchmark" -j"$jobs" >>"$deps/benchmark.log" 2>&1
    cmake --install "$deps/build/benchmark" >>"$deps/benchmark.log" 2>&1
fi
# Header-only libraries the game uses, from the machine's Debian packages, without the rest of
# /usr/include (whose system headers are not emscripten's).
for h in nlohmann CLI stb; do
    [ -e "$prefix/include/$h" ] || ln -s "/usr/include/$h" "$prefix/include/$h"
done

# --- the game -----------------------------------------------------------------------------------
emcmake cmake -S "$root" -B "$deps/build/game" -DCMAKE_BUILD_TYPE=Release -DCOINPUSHER_TESTS=OFF \
    -DCOINPUSHER_BENCH=OFF -DCOINPUSHER_WEB_PREFIX="$prefix" -DCOINPUSHER_WEB_OUT="$out" \
    -DCOINPUSHER_WEB_BENCH="$([ "$bench" = 1 ] && echo ON || echo OFF)" >/dev/null
cmake --build "$deps/build/game" -j"$jobs" --target coinpusher_web
echo "web.sh: built $out"
if [ "$bench" = 1 ]; then
    cmake --build "$deps/build/game" -j"$jobs" --target bench_physics_board_web
    echo "web.sh: built $root/build/web-bench (run: node --no-experimental-fetch" \
         "build/web-bench/bench_physics_board.js --benchmark_filter=BM_Board/667/0)"
fi

if [ "$serve" = 1 ]; then
    echo "web.sh: serving on http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec node "$root/tests/web/serve.mjs" "$out" "$port"
fi
