#!/usr/bin/env bash
# Checks the layering of src/: the game folders include no Bullet, SDL, OpenGL, ImGui or SQLite
# header (nor the window front end or the program, which do), platform/ and render/ include no game
# folder (nor render/ the program), scenes/ stands above the other game folders, the rules folders
# keep their order, and no product folder includes the test doubles of testing/ (only tests and
# benchmarks link them).
# Prints each offending line and exits 1, or exits 0 quietly.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root/src"

game_dirs=(core board pieces inventory persistence online settings scenes)
third_party='#[[:space:]]*include[[:space:]]*[<"](btBulletDynamicsCommon|btBulletCollisionCommon|Bullet[A-Za-z]*/|LinearMath/|bullet/|SDL[0-9]?[/_.]|SDL2/|GL/|GLES[0-9]*/|epoxy/|imgui|backends/imgui|sqlite3)'
front_end='#[[:space:]]*include[[:space:]]*"(render|app)/'
game='#[[:space:]]*include[[:space:]]*"('"$(IFS='|'; echo "${game_dirs[*]}")"')/'
testing='#[[:space:]]*include[[:space:]]*"testing/'

status=0
existing=()
for d in "${game_dirs[@]}"; do
    [ -d "$d" ] && existing+=("$d")
done
if [ ${#existing[@]} -gt 0 ]; then
    if grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' "$third_party|$front_end" "${existing[@]}"; then
        echo "check_layering: a game folder includes a third-party or front-end header (see above);" \
             "reach it through a platform/ type instead" >&2
        status=1
    fi
fi
rules=()
for d in "${existing[@]}"; do
    [ "$d" != scenes ] && rules+=("$d")
done
if [ ${#rules[@]} -gt 0 ] &&
    grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' '#[[:space:]]*include[[:space:]]*"scenes/' "${rules[@]}"; then
    echo "check_layering: a game folder includes scenes/ (see above); the builder knows the parts, the" \
         "parts do not know the builder: hand the value over from the scene instead" >&2
    status=1
fi
# The rules folders, lowest first: each includes only folders before it. What a lower folder needs
# from a higher one it reaches through an interface of core/board_context.hpp.
order=(core inventory pieces board persistence online settings)
for d in "${order[@]}"; do
    [ -d "$d" ] || continue
    above=()
    seen=0
    for o in "${order[@]}"; do
        [ $seen -eq 1 ] && above+=("$o")
        [ "$o" = "$d" ] && seen=1
    done
    [ ${#above[@]} -gt 0 ] || continue
    if grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' \
        '#[[:space:]]*include[[:space:]]*"('"$(IFS='|'; echo "${above[*]}")"')/' "$d"; then
        echo "check_layering: $d/ includes a folder above it (see above); the order, lowest first, is" \
             "${order[*]}" >&2
        status=1
    fi
done
if grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' "$game|"'#[[:space:]]*include[[:space:]]*"app/' render; then
    echo "check_layering: render/ includes a game folder or the program (see above); the window draws what" \
         "platform/ describes and knows no game" >&2
    status=1
fi
if grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' "$game" platform; then
    echo "check_layering: platform/ includes a game folder (see above); the engine layer knows no game" >&2
    status=1
fi
product=()
for d in */; do
    [ "$d" != "testing/" ] && product+=("${d%/}")
done
if grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' "$testing" "${product[@]}"; then
    echo "check_layering: the product includes a test double (see above); the engine fills a service" \
         "left out with a do-nothing one (platform/null_services.hpp)" >&2
    status=1
fi
if grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' "$game|"'#[[:space:]]*include[[:space:]]*"(render|app)/' testing; then
    echo "check_layering: testing/ includes a game or front-end folder (see above); it holds engine doubles only" >&2
    status=1
fi
exit $status
