# The engine for the browser, built by Emscripten from the desktop's sources: the same
# screens, interpreter, loaders and save code; src/platform/web/ stands in for the X11
# dialog and for Emscripten's SDL 1.2 video and mixer. Output: quillmere.js +
# quillmere.wasm, which the desktop build's quillmere-web puts beside the page.
set(QM_WEB_SOURCES ${QM_CORE_SOURCES}
  src/platform/web/dialog.cpp src/platform/web/mixer.cpp src/platform/web/sdl.cpp
  src/engine/main_web.cpp)

find_path(QM_STB_DIR stb_image.h
  PATHS ${EMSCRIPTEN_ROOT_PATH}/third_party /usr/share/emscripten/third_party REQUIRED NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

add_executable(quillmere ${QM_WEB_SOURCES})
target_include_directories(quillmere PRIVATE src ${QM_STB_DIR})
target_compile_options(quillmere PRIVATE -Wall -Wextra -Wshadow -Wundef -Wwrite-strings
  -Wmissing-declarations -include ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/sdl.h)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/sdl.cpp
  PROPERTIES COMPILE_OPTIONS "-Wno-missing-declarations;-Wno-shadow;-Wno-unused-function")
target_link_options(quillmere PRIVATE
  -sASYNCIFY                      # the screens' wait loops sleep; the page keeps running
  -sASYNCIFY_STACK_SIZE=65536     # title, play, system menu and save screen nest
  "-sASYNCIFY_IMPORTS=['Web_Nap','WebMix_Decode']"  # SDL_Delay, a sound's decoding
  -sEXIT_RUNTIME=1                # exit() runs the exit handler and tells the page
  -sFORCE_FILESYSTEM=1 -lidbfs.js # the game's files in memory, qms/save/ in IndexedDB
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','addRunDependency','removeRunDependency']")

# Beside the engine: the page and the JPEG decoder from npm (package-lock.json pins
# it). The desktop build's quillmere-web publishes games with them.
foreach(f index.html quillmere-page.js quillmere-tar.js)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/tools/web/page/${f} ${CMAKE_BINARY_DIR}/${f} COPYONLY)
endforeach()
set(QM_NPM_DIR ${CMAKE_BINARY_DIR}/npm)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/jpeg-turbo.wasm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QM_NPM_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/tools/web/package.json
    ${CMAKE_CURRENT_SOURCE_DIR}/tools/web/package-lock.json ${QM_NPM_DIR}/
  COMMAND npm ci --prefix ${QM_NPM_DIR} --ignore-scripts --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E copy ${QM_NPM_DIR}/node_modules/@cwasm/jpeg-turbo/jpeg-turbo.wasm ${CMAKE_BINARY_DIR}/jpeg-turbo.wasm
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/web/package-lock.json
  COMMENT "Web: libjpeg-turbo's decoder from npm")
add_custom_target(web_jpeg ALL DEPENDS ${CMAKE_BINARY_DIR}/jpeg-turbo.wasm)
