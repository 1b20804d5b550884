# The browser build (emcmake cmake, from scripts/web.sh): the libraries the desktop finds with
# pkg-config come from COINPUSHER_WEB_PREFIX, where web.sh built Debian's sources with emscripten.
# The targets keep the desktop's names, so the rest of the build reads the same.

set(COINPUSHER_WEB_PREFIX "${CMAKE_BINARY_DIR}/prefix" CACHE PATH "Libraries built for the browser")
set(COINPUSHER_WEB_OUT "${CMAKE_BINARY_DIR}/web" CACHE PATH "Where the page and its files go")
set(COINPUSHER_TESTS OFF CACHE BOOL "" FORCE)
set(COINPUSHER_BENCH OFF CACHE BOOL "" FORCE)

# What libc++ 13 (Debian's emscripten) lacks of C++20 and the game uses: <coroutine>, std::bit_cast,
# floating-point <charconv>.
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/cmake/web_compat")

# The same code, vectorised where the compiler can: wasm SIMD runs in every current browser.
option(COINPUSHER_WEB_SIMD "Let the compiler vectorise with wasm SIMD" ON)
if(COINPUSHER_WEB_SIMD)
  add_compile_options(-msimd128)
endif()
# The game's routines resume one another by tail calls (C++20 coroutines' symmetric transfer).
add_compile_options(-mtail-call)
add_link_options(-mtail-call)

set(web_include "${COINPUSHER_WEB_PREFIX}/include")
set(web_lib "${COINPUSHER_WEB_PREFIX}/lib")
foreach(name BULLET SQLITE SDL2 EPOXY IMGUI)
  add_library(PkgConfig::${name} INTERFACE IMPORTED)
endforeach()
target_include_directories(PkgConfig::BULLET INTERFACE "${web_include}/bullet")
target_link_libraries(PkgConfig::BULLET INTERFACE "${web_lib}/libBulletDynamics.a"
                      "${web_lib}/libBulletCollision.a" "${web_lib}/libLinearMath.a")
target_include_directories(PkgConfig::SQLITE INTERFACE "${web_include}")
target_link_libraries(PkgConfig::SQLITE INTERFACE "${web_lib}/libsqlite3.a")
target_include_directories(PkgConfig::SDL2 INTERFACE "${web_include}/SDL2")
target_link_libraries(PkgConfig::SDL2 INTERFACE "${web_lib}/libSDL2.a")
# OpenGL ES 3 comes with emscripten (render/gl.hpp).
target_include_directories(PkgConfig::IMGUI INTERFACE "${web_include}/imgui" "${web_include}")
target_link_libraries(PkgConfig::IMGUI INTERFACE "${web_lib}/libimgui.a")

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE "${web_include}")
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE "${web_include}")
find_package(Threads REQUIRED)
