# SPDX-License-Identifier: MIT
# Writes the engine build stamp header: the version (-DVERSION) and twelve
# lowercase hex digits of the source revision, followed by "-dirty" when
# tracked files differ from that revision (untracked files, such as a build
# folder, do not count). Without git or its history the revision is a fixed
# stand-in, marked "-dirty" since nothing vouches for the tree.
set(rev "000000000000")
set(dirty "-dirty")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0 AND out MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${out}000000000000" 0 12 rev)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0 AND changes STREQUAL "")
      set(dirty "")
    endif()
  endif()
endif()
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "build_stamp.cmake: VERSION must be MAJOR.MINOR.PATCH, got '${VERSION}'")
endif()
set(content "#pragma once\n#define VEXPLOT_VERSION_TEXT \"${VERSION}\"\n#define VEXPLOT_BUILD_STAMP \"${rev}${dirty}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${content}")
  file(WRITE ${OUT} "${content}")
endif()
