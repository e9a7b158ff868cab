# Writes the engine build stamp: twelve lowercase hex digits of the source
# revision plus "-dirty"; a fixed stand-in when git or the history is absent.
set(rev "000000000000")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0 AND out MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${out}000000000000" 0 12 rev)
  endif()
endif()
set(content "#pragma once\n#define VEXPLOT_BUILD_STAMP \"${rev}-dirty\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${content}")
  file(WRITE ${OUT} "${content}")
endif()
