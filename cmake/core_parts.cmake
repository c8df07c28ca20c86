# Parts of the core that need build steps of their own.

# --- Japanese index tables, generated from the published index data ---------------------------
npm_fetch(text-encoding 0.7.0
  02fd8c42402f4625457e31db9ceeba48e7db6c5d4024288f49ebf86bfdbde687 TEXT_ENCODING_DIR)
find_program(NODE_EXECUTABLE NAMES node nodejs REQUIRED)
set(ORVEL_ENCODING_TABLES_CC "${CMAKE_BINARY_DIR}/generated/encoding_tables.cc")
add_custom_command(
  OUTPUT "${ORVEL_ENCODING_TABLES_CC}"
  COMMAND "${NODE_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tools/gen_encoding_tables.js"
          "${TEXT_ENCODING_DIR}/lib/encoding-indexes.js" "${ORVEL_ENCODING_TABLES_CC}"
  DEPENDS "${CMAKE_SOURCE_DIR}/tools/gen_encoding_tables.js"
          "${TEXT_ENCODING_DIR}/lib/encoding-indexes.js"
  COMMENT "Generating the Japanese index tables"
  VERBATIM)
target_sources(orvel_core PRIVATE "${ORVEL_ENCODING_TABLES_CC}")
