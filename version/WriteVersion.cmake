# cmake -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=... -P WriteVersion.cmake
#
# Writes the header that carries the one version (project() in the top-level
# CMakeLists.txt) and the commit the sources are at: git's, where the sources
# are a clone; else the one a release's source archive names in its folder
# (tarvex-<version>-<commit>); else "unknown". No time and no path goes in, so
# that two builds of one commit give the same programs. The file is only
# rewritten when its text changes, so a build after another commit recompiles
# what shows the version and nothing else.
set(commit unknown)
if(EXISTS "${SOURCE_DIR}/.git")
  find_program(TARVEX_GIT git)
  if(TARVEX_GIT)
    # Another user's clone (a build as root) is still read, not refused.
    execute_process(COMMAND "${TARVEX_GIT}" -c safe.directory=* rev-parse --short=12 HEAD
                    WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
      set(commit "${head}")
    endif()
  endif()
else()
  get_filename_component(folder "${SOURCE_DIR}" NAME)
  if(folder MATCHES "^tarvex-[0-9][0-9.]*-([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]+)$")
    set(commit "${CMAKE_MATCH_1}")
  endif()
endif()

string(REPLACE "." ";" parts "${VERSION}")
list(APPEND parts 0 0 0 0)
list(SUBLIST parts 0 4 parts)
list(JOIN parts "." quad)
list(JOIN parts "," numbers)

set(text "/* Made by version/WriteVersion.cmake; the version lives in the top-level CMakeLists.txt. */
#ifndef TARVEX_VERSION_H
#define TARVEX_VERSION_H
#define TARVEX_VERSION \"${VERSION}\"
#define TARVEX_VERSION_QUAD \"${quad}\"
#define TARVEX_VERSION_NUMBERS ${numbers}
#define TARVEX_COMMIT \"${commit}\"
#define TARVEX_PRODUCT_VERSION \"${VERSION} (commit ${commit})\"
#endif
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
