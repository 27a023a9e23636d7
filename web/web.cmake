# The web page: the same core compiled to WebAssembly with emscripten, in two modules beside the
# page's own files in <build>/site/:
#   morvik.js + morvik.wasm         morvik itself (src/programs/morvik.cpp) with the web host
#   render.js + render.wasm         the batch page's painter with the headless host's scripted keys
# Included from the top CMakeLists.txt when MORVIK_WEB is ON; morvik_core is already defined.
if(NOT EMSCRIPTEN)
    message(FATAL_ERROR "MORVIK_WEB needs emscripten's toolchain: configure with emcmake cmake")
endif()

set(MORVIK_SITE_DIR ${CMAKE_BINARY_DIR}/site)

# Link-time optimisation, the whole program optimised as one: in Chromium type 0 paints about a
# fifth faster.
target_compile_options(morvik_core PRIVATE -flto)
add_compile_options(-flto)
add_link_options(-flto)
# WebAssembly's 128-bit SIMD (in every browser since 2021): the rows of wide filled boxes are
# written 16 bytes a store (src/screen/indexed_screen.cpp).
target_compile_options(morvik_core PRIVATE -msimd128)
add_compile_options(-msimd128)
add_link_options(-msimd128)

add_library(morvik_host_web OBJECT ${CMAKE_SOURCE_DIR}/src/host_web/web_host.cpp
    ${CMAKE_SOURCE_DIR}/src/host_web/page_turn.cpp)
target_include_directories(morvik_host_web PUBLIC ${CMAKE_SOURCE_DIR}/src)

file(GLOB MORVIK_HEADLESS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/host_headless/*.cpp)
add_library(morvik_host_headless OBJECT ${MORVIK_HEADLESS_SOURCES})
target_include_directories(morvik_host_headless PUBLIC ${CMAKE_SOURCE_DIR}/src)

# Only the options (a sheet's variations among them), the recipe, the failure line and the
# painting of morvik-render's room: its PNG and GIF writers need libpng and giflib, and the pages
# make their PNG themselves from the picture's indices (the interactive page takes the recipe's
# text from here too).
add_library(morvik_render_options STATIC ${CMAKE_SOURCE_DIR}/src/render/render_options.cpp
    ${CMAKE_SOURCE_DIR}/src/render/batch_failure.cpp
    ${CMAKE_SOURCE_DIR}/src/render/batch_painting.cpp
    ${CMAKE_SOURCE_DIR}/src/render/name_pattern.cpp
    ${CMAKE_SOURCE_DIR}/src/render/recipe.cpp
    ${CMAKE_SOURCE_DIR}/src/render/render_modes.cpp
    ${CMAKE_SOURCE_DIR}/src/render/sheet_variation.cpp)
target_link_libraries(morvik_render_options PUBLIC morvik_core)

# Each run is a fresh module instance (MODULARIZE), made by the page with its command line as
# the program's one argument. Asyncify lets the loops sleep on the browser's thread.
# The wasm optimiser inlines a function with one caller whatever its size: the painter's quiet
# steps, which never sleep, would then land in main, which does, and carry the stack unwinding's
# bookkeeping in every step (type 0 at well under half its speed). Kept apart, they also get the
# engine's optimised code from their next call on, where a loop inside a running main would stay
# in the quick first translation until main is entered again.
set(MORVIK_WEB_LINK_OPTIONS
    -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=40
    -sMODULARIZE=1
    -sENVIRONMENT=web
    -sASYNCIFY=1
    -sASYNCIFY_STACK_SIZE=16384
    -sEXIT_RUNTIME=1
    -sFILESYSTEM=1
    -sEXPORTED_RUNTIME_METHODS=FS,ENV,ccall
    -sINCOMING_MODULE_JS_API=arguments,print,printErr,onExit,onAbort,instantiateWasm,locateFile,preRun)

add_executable(morvik_web ${CMAKE_SOURCE_DIR}/src/programs/morvik.cpp
    ${CMAKE_SOURCE_DIR}/src/programs/page_picture.cpp
    ${CMAKE_SOURCE_DIR}/src/programs/page_description.cpp)
target_link_libraries(morvik_web PRIVATE morvik_host_web morvik_render_options morvik_core)
# page_yield (src/host_web/page_turn.cpp) sleeps as emscripten_sleep does, and wakes the program
# with the same runtime helpers, which emscripten_sleep brings in.
target_link_options(morvik_web PRIVATE ${MORVIK_WEB_LINK_OPTIONS} -sEXPORT_NAME=createMorvik
    -sEXPORTED_FUNCTIONS=_main,_web_push_key,_web_write_picture,_web_describe_picture,_web_write_indices -sASYNCIFY_IMPORTS=page_yield)
set_target_properties(morvik_web PROPERTIES OUTPUT_NAME morvik SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${MORVIK_SITE_DIR})

add_executable(morvik_render_web ${CMAKE_SOURCE_DIR}/src/programs/render_page.cpp
    ${CMAKE_SOURCE_DIR}/src/programs/page_description.cpp
    ${CMAKE_SOURCE_DIR}/src/host_web/page_turn.cpp)
target_link_libraries(morvik_render_web PRIVATE morvik_host_headless morvik_render_options
    morvik_core)
# Its memory grows with the picture: an 8192 x 8192 surface alone is 64 MiB.
target_link_options(morvik_render_web PRIVATE ${MORVIK_WEB_LINK_OPTIONS}
    -sEXPORT_NAME=createRender -sEXPORTED_FUNCTIONS=_main -sALLOW_MEMORY_GROWTH=1
    -sASYNCIFY_IMPORTS=page_yield)
set_target_properties(morvik_render_web PROPERTIES OUTPUT_NAME render SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${MORVIK_SITE_DIR})

# The page's own files, copied beside the modules.
file(GLOB MORVIK_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.html
    ${CMAKE_SOURCE_DIR}/web/*.js ${CMAKE_SOURCE_DIR}/web/*.css)
add_custom_command(OUTPUT ${MORVIK_SITE_DIR}/.page-copied
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MORVIK_SITE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MORVIK_PAGE_FILES} ${MORVIK_SITE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${MORVIK_SITE_DIR}/.page-copied
    DEPENDS ${MORVIK_PAGE_FILES}
    COMMENT "Copying the page's files into ${MORVIK_SITE_DIR}")
add_custom_target(morvik_page ALL DEPENDS ${MORVIK_SITE_DIR}/.page-copied)

# The browser tests drive the page in headless Chromium; each script skips with 77 without it.
# They compare the page with the native programs of the release build (scripts/build.sh).
set(MORVIK_NATIVE_DIR ${CMAKE_SOURCE_DIR}/build CACHE PATH
    "The native release build whose morvik and morvik-render the web tests compare with")
enable_testing()
file(GLOB MORVIK_WEB_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/*.test.mjs)
foreach(script ${MORVIK_WEB_TESTS})
    get_filename_component(name ${script} NAME)
    string(REPLACE ".test.mjs" "" name ${name})
    add_test(NAME web_${name} COMMAND node ${script})
    set_tests_properties(web_${name} PROPERTIES
        ENVIRONMENT "MORVIK_SITE=${MORVIK_SITE_DIR};MORVIK=${MORVIK_NATIVE_DIR}/morvik;MORVIK_RENDER=${MORVIK_NATIVE_DIR}/morvik-render"
        SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
endforeach()
