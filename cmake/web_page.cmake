# The browser build's program and page: build/web/ gets index.html, store.js, coinpusher.js,
# coinpusher.wasm and coinpusher.data (the font). emcc's own HTML output is not used: the page is
# ours (web/).

add_library(cp_web_app STATIC src/app/runtime.cpp src/app/state_hash.cpp)
target_link_libraries(cp_web_app PUBLIC cp_game)

add_executable(coinpusher_web src/app/web_main.cpp)
target_link_libraries(coinpusher_web PRIVATE cp_web_app cp_render PkgConfig::SDL2 nlohmann_json::nlohmann_json)
set(web_font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(web_exports _main,_cp_web_report,_cp_web_set_hidden)
set(web_runtime FS,addRunDependency,removeRunDependency,UTF8ToString,callMain)
target_link_options(coinpusher_web PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=${web_exports}
  -sEXPORTED_RUNTIME_METHODS=${web_runtime}
  # SDL's audio resumes the browser's audio at the first tap, and calls back into the program.
  # (a list in a file: the names start with a dollar sign, which make would eat).
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/web_library_funcs.json
  --preload-file ${web_font}@/fonts/DejaVuSans.ttf)
set_target_properties(coinpusher_web PROPERTIES
  OUTPUT_NAME coinpusher SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${COINPUSHER_WEB_OUT}")

# The page's own files, copied beside the program at each build.
file(GLOB web_page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
add_custom_command(TARGET coinpusher_web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${web_page_files} "${COINPUSHER_WEB_OUT}/"
  COMMENT "Copying the page into ${COINPUSHER_WEB_OUT}")

# The physics benchmark for node (web.sh --bench), to hold the browser's physics against the desktop's.
option(COINPUSHER_WEB_BENCH "Build bench_physics_board for node" OFF)
if(COINPUSHER_WEB_BENCH)
  get_filename_component(web_out_parent "${COINPUSHER_WEB_OUT}" DIRECTORY)
  add_library(cp_web_testing STATIC ${CMAKE_SOURCE_DIR}/src/testing/closed_board.cpp)
  target_link_libraries(cp_web_testing PUBLIC cp_platform)
  add_executable(bench_physics_board_web bench/physics_board.cpp)
  target_include_directories(bench_physics_board_web PRIVATE "${COINPUSHER_WEB_PREFIX}/include")
  target_link_libraries(bench_physics_board_web PRIVATE cp_web_testing
                        "${COINPUSHER_WEB_PREFIX}/lib/libbenchmark_main.a" "${COINPUSHER_WEB_PREFIX}/lib/libbenchmark.a")
  target_link_options(bench_physics_board_web PRIVATE -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sNODERAWFS=1)
  set_target_properties(bench_physics_board_web PROPERTIES
    OUTPUT_NAME bench_physics_board SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${web_out_parent}/web-bench")
endif()

# The whole program for node, headless only (web.sh --bench): a seeded run's state_hash there against
# the desktop's.
if(COINPUSHER_WEB_BENCH)
  add_executable(coinpusher_node src/app/main.cpp)
  target_link_libraries(coinpusher_node PRIVATE cp_app)
  target_link_options(coinpusher_node PRIVATE -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sNODERAWFS=1
                      -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
                      -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/web_library_funcs.json)
  set_target_properties(coinpusher_node PROPERTIES OUTPUT_NAME coinpusher SUFFIX ".js"
                        RUNTIME_OUTPUT_DIRECTORY "${web_out_parent}/web-bench")
endif()
