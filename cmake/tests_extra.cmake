# Test binaries beyond orvel_tests. Included from tests/CMakeLists.txt.

# --- Encodings against the reference implementation of the standard ---------------------------
# The vectors and the reference's outputs are written at build time, under Node, from the same
# text-encoding package that the index tables come from.
set(ORVEL_ENCODING_VECTORS "${CMAKE_BINARY_DIR}/generated/encoding_vectors")
set(ORVEL_ENCODING_VECTOR_FILES "")
foreach(group decode_utf8 decode_utf16le decode_utf16be decode_shift_jis decode_euc_jp
        encode_shift_jis encode_euc_jp)
  list(APPEND ORVEL_ENCODING_VECTOR_FILES "${ORVEL_ENCODING_VECTORS}/${group}.txt")
endforeach()
add_custom_command(
  OUTPUT ${ORVEL_ENCODING_VECTOR_FILES}
  COMMAND "${NODE_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tests/encoding_reference.js"
          "${TEXT_ENCODING_DIR}" "${ORVEL_ENCODING_VECTORS}"
  DEPENDS "${CMAKE_SOURCE_DIR}/tests/encoding_reference.js"
          "${TEXT_ENCODING_DIR}/lib/encoding.js"
          "${TEXT_ENCODING_DIR}/lib/encoding-indexes.js"
  COMMENT "Writing the encoding vectors of the reference implementation"
  VERBATIM)
add_custom_target(encoding_vectors DEPENDS ${ORVEL_ENCODING_VECTOR_FILES})

add_executable(encoding_reference_tests "${CMAKE_SOURCE_DIR}/tests/encoding_reference_check.cc")
target_link_libraries(encoding_reference_tests PRIVATE
  orvel_core orvel_flags GTest::gtest GTest::gtest_main)
target_compile_definitions(encoding_reference_tests PRIVATE
  ORVEL_ENCODING_VECTORS="${ORVEL_ENCODING_VECTORS}")
add_dependencies(encoding_reference_tests encoding_vectors)
gtest_discover_tests(encoding_reference_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
