# Fetches a pinned package from the npm registry with the ordinary client and unpacks it.
#
#   npm_fetch(<name> <version> <sha256> <out-var>)
#
# Sets <out-var> to the unpacked package folder (the tarball's "package/" directory). The tarball
# is checked against the pinned SHA-256 before anything in it is used. Fetched files live under
# the build tree only and are never committed.
function(npm_fetch name version sha256 out_var)
  string(REPLACE "/" "_" safe_name "${name}")
  set(root "${CMAKE_BINARY_DIR}/_npm/${safe_name}-${version}")
  set(tarball "${root}/${safe_name}-${version}.tgz")
  set(unpacked "${root}/package")

  if(EXISTS "${unpacked}/.verified")
    set(${out_var} "${unpacked}" PARENT_SCOPE)
    return()
  endif()

  find_program(NPM_EXECUTABLE npm)
  if(NOT NPM_EXECUTABLE)
    message(FATAL_ERROR
      "npm is needed to fetch ${name}@${version}, and it is not on PATH.\n"
      "Install Node.js and npm (on Debian: apt-get install nodejs npm), or run the README's "
      "set-up command, then configure again.")
  endif()

  file(MAKE_DIRECTORY "${root}")
  if(NOT EXISTS "${tarball}")
    message(STATUS "Fetching ${name}@${version} with npm pack")
    execute_process(
      COMMAND "${NPM_EXECUTABLE}" pack "${name}@${version}" --pack-destination "${root}" --silent
      WORKING_DIRECTORY "${root}"
      RESULT_VARIABLE rc
      OUTPUT_VARIABLE packed
      ERROR_VARIABLE err)
    string(STRIP "${packed}" packed)
    if(NOT rc EQUAL 0 OR NOT EXISTS "${root}/${packed}")
      message(FATAL_ERROR
        "Could not fetch ${name}@${version} from the npm registry (npm pack said: ${err}).\n"
        "Check that this machine reaches the npm registry (npm ping), then configure again. "
        "An offline machine can be given the file by hand: put the tarball of "
        "'npm pack ${name}@${version}' at ${tarball}.")
    endif()
    file(RENAME "${root}/${packed}" "${tarball}")
  endif()

  file(SHA256 "${tarball}" actual)
  if(NOT actual STREQUAL sha256)
    file(REMOVE "${tarball}")
    message(FATAL_ERROR
      "${name}@${version} does not match its pinned SHA-256 (got ${actual}, want ${sha256}).\n"
      "The download was removed; configure again to fetch it anew. If it keeps failing, the "
      "registry serves a different file and the pin must be reviewed before anything is built.")
  endif()

  file(REMOVE_RECURSE "${unpacked}")
  file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${root}")
  file(WRITE "${unpacked}/.verified" "${sha256}\n")
  set(${out_var} "${unpacked}" PARENT_SCOPE)
endfunction()
