# The fuzz targets, built with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer (-DORVEL_FUZZ=ON). Our code is instrumented for coverage and both
# sanitizers; SQLite, built apart, is not. Only the core and the two targets are built: no shell,
# no page, no tests.
#
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DORVEL_FUZZ=ON -DORVEL_TESTS=OFF -DORVEL_BENCH=OFF
#   cmake --build build-fuzz -j4
#   build-fuzz/fuzz_command fuzz/corpus/command/*      # each seed once (scripts/test.d/fuzz.sh)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ORVEL_FUZZ needs clang with libFuzzer (configure with CC=clang "
    "CXX=clang++; on Debian: apt-get install clang libclang-rt-14-dev, or ./scripts/setup.sh)")
endif()

# -O1 and line tables only, after the build type's flags: a quick build whose reports still name
# every line.
target_compile_options(orvel_flags INTERFACE
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
  -O1 -gline-tables-only)
target_compile_options(sqlite3 PRIVATE -g0)
target_link_options(orvel_flags INTERFACE -fsanitize=address,undefined)

add_library(orvel_fuzz_sandbox STATIC "${CMAKE_SOURCE_DIR}/fuzz/sandbox.cc")
target_link_libraries(orvel_fuzz_sandbox PUBLIC orvel_core PRIVATE orvel_flags)

foreach(target IN ITEMS command import)
  add_executable(fuzz_${target} "${CMAKE_SOURCE_DIR}/fuzz/${target}_fuzzer.cc")
  target_link_libraries(fuzz_${target} PRIVATE orvel_fuzz_sandbox orvel_flags)
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
endforeach()

# The libraries compile side by side: none needs another built first, and SQLite alone takes
# most of the build.
set_target_properties(sqlite3 orvel_base orvel_core orvel_fuzz_sandbox PROPERTIES
  OPTIMIZE_DEPENDENCIES ON)
