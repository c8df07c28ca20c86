# The window shell and the program: the page built and embedded, the shell's pure parts, the
# GTK backend, build/csv-orvel and its test build build/csv-orvel-webdriver.
find_package(PkgConfig REQUIRED)

pkg_check_modules(BROTLI IMPORTED_TARGET libbrotlienc libbrotlidec)
if(NOT BROTLI_FOUND)
  message(FATAL_ERROR
    "Brotli's development files are missing; the page's files are embedded compressed with it.\n"
    "Install them (on Debian: apt-get install libbrotli-dev, or run ./scripts/setup.sh), then "
    "configure again.")
endif()

set(ORVEL_SHELL_GEN "${CMAKE_BINARY_DIR}/shell_gen")
file(MAKE_DIRECTORY "${ORVEL_SHELL_GEN}")

# --- The default window icon, drawn at build time ---------------------------------------------
add_executable(orvel-draw-icon icons/draw_icon.cc)
target_link_libraries(orvel-draw-icon PRIVATE orvel_flags)
add_custom_command(
  OUTPUT "${ORVEL_SHELL_GEN}/icon.rgba"
  COMMAND orvel-draw-icon "${ORVEL_SHELL_GEN}/icon.rgba"
  DEPENDS orvel-draw-icon
  COMMENT "Drawing the default window icon")

# --- The page: built from ui/ when it exists, else the stand-in page of the end-to-end tests ---
if(EXISTS "${CMAKE_SOURCE_DIR}/ui/package.json")
  set(ORVEL_PAGE_DIST "${CMAKE_SOURCE_DIR}/ui/dist")
  file(GLOB_RECURSE ORVEL_PAGE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/ui/src/*" "${CMAKE_SOURCE_DIR}/ui/public/*"
    "${CMAKE_SOURCE_DIR}/ui/build-tools/*")
  file(GLOB ORVEL_PAGE_CONFIG CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/ui/index.html" "${CMAKE_SOURCE_DIR}/ui/package.json"
    "${CMAKE_SOURCE_DIR}/ui/package-lock.json" "${CMAKE_SOURCE_DIR}/ui/vite.config.*"
    "${CMAKE_SOURCE_DIR}/ui/tsconfig*.json")
  find_program(ORVEL_NPM npm)
  if(NOT ORVEL_NPM)
    message(FATAL_ERROR "npm is needed to build the page in ui/ (apt-get install nodejs npm, or "
      "run ./scripts/setup.sh), then configure again.")
  endif()
  add_custom_command(
    OUTPUT "${ORVEL_SHELL_GEN}/page.stamp"
    COMMAND sh -c "[ -d node_modules ] || '${ORVEL_NPM}' ci --no-audit --no-fund"
    COMMAND "${ORVEL_NPM}" run build
    COMMAND "${CMAKE_COMMAND}" -E touch "${ORVEL_SHELL_GEN}/page.stamp"
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/ui"
    DEPENDS ${ORVEL_PAGE_SOURCES} ${ORVEL_PAGE_CONFIG}
    COMMENT "Building the page (npm run build in ui/)"
    VERBATIM)
  set(ORVEL_PAGE_DEPENDS "${ORVEL_SHELL_GEN}/page.stamp")
else()
  set(ORVEL_PAGE_DIST "${CMAKE_SOURCE_DIR}/tests/e2e/stand-in-dist")
  file(GLOB_RECURSE ORVEL_PAGE_DEPENDS CONFIGURE_DEPENDS "${ORVEL_PAGE_DIST}/*")
  message(STATUS "ui/ has no page project yet: embedding the stand-in page of tests/e2e")
endif()

# --- The embedded file table -------------------------------------------------------------------
add_executable(orvel-embed src/shell/tools/embed_files.cc)
target_link_libraries(orvel-embed PRIVATE PkgConfig::BROTLI orvel_flags)
set(ORVEL_EMBEDDED_CC "${ORVEL_SHELL_GEN}/embedded_files_table.cc")
set(ORVEL_EMBEDDED_BLOB "${ORVEL_SHELL_GEN}/embedded_files.bin")
add_custom_command(
  OUTPUT "${ORVEL_EMBEDDED_CC}" "${ORVEL_EMBEDDED_BLOB}"
  COMMAND orvel-embed "${ORVEL_PAGE_DIST}" "${ORVEL_SHELL_GEN}/icon.rgba" "${ORVEL_EMBEDDED_CC}"
          "${ORVEL_EMBEDDED_BLOB}"
  DEPENDS orvel-embed "${ORVEL_SHELL_GEN}/icon.rgba" ${ORVEL_PAGE_DEPENDS}
  COMMENT "Compressing and indexing the page's files"
  VERBATIM)
# The table's source includes the blob and the icon with .incbin.
set_source_files_properties("${ORVEL_EMBEDDED_CC}" PROPERTIES
  OBJECT_DEPENDS "${ORVEL_EMBEDDED_BLOB};${ORVEL_SHELL_GEN}/icon.rgba")

# --- The shell's pure parts (no GTK), and the context with the embedded files -------------------
add_library(orvel_shell_pure STATIC
  src/shell/bridge_message.cc src/shell/embedded_files.cc src/shell/event_queue.cc
  src/shell/page_policy.cc src/shell/permissions.cc src/shell/semver.cc src/shell/serve.cc
  src/shell/shell_builder.cc src/shell/window_bounds.cc src/shell/window_title.cc)
target_link_libraries(orvel_shell_pure PUBLIC orvel_core PkgConfig::BROTLI PRIVATE orvel_flags)

add_library(orvel_app_context STATIC src/shell/app_context.cc "${ORVEL_EMBEDDED_CC}")
target_link_libraries(orvel_app_context PUBLIC orvel_shell_pure PRIVATE orvel_flags)

function(orvel_link_shell_tests)
  if(TARGET orvel_tests)
    target_link_libraries(orvel_tests PRIVATE orvel_app_context orvel_shell_pure)
    if(TARGET csv-orvel)
      target_compile_definitions(orvel_tests PRIVATE
        ORVEL_PROGRAM_PATH="$<TARGET_FILE:csv-orvel>")
      add_dependencies(orvel_tests csv-orvel)
    endif()
  endif()
endfunction()
# The test binary is made later, in tests/; link it once the whole tree is read.
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL orvel_link_shell_tests)

# --- The GTK backend and the programs ------------------------------------------------------------
pkg_check_modules(ORVEL_GTK IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
if(NOT ORVEL_GTK_FOUND)
  message(WARNING
    "GTK 3 and WebKitGTK 4.1 development packages were not found, so build/csv-orvel is not "
    "built. Install them (on Debian: apt-get install libgtk-3-dev libwebkit2gtk-4.1-dev, or run "
    "./scripts/setup.sh), then configure again.")
  return()
endif()

file(GLOB ORVEL_SHELL_GTK_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cc")
foreach(variant IN ITEMS program webdriver)
  if(variant STREQUAL "program")
    set(lib orvel_shell_gtk)
    set(exe csv-orvel)
  else()
    set(lib orvel_shell_gtk_webdriver)
    set(exe csv-orvel-webdriver)
  endif()
  add_library(${lib} STATIC ${ORVEL_SHELL_GTK_SOURCES})
  target_link_libraries(${lib} PUBLIC orvel_app_context PkgConfig::ORVEL_GTK PRIVATE orvel_flags)
  add_executable(${exe} src/main.cpp)
  target_link_libraries(${exe} PRIVATE ${lib} orvel_flags)
  if(variant STREQUAL "webdriver")
    target_compile_definitions(${lib} PRIVATE ORVEL_WEBDRIVER)
    target_compile_definitions(${exe} PRIVATE ORVEL_WEBDRIVER)
  endif()
endforeach()
