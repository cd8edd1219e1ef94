# Runs one program and stores what it prints on standard output in a file, for build steps
# that generate files from a program's own output (the shell completion scripts).
#
#   cmake -DOUTPUT=FILE -P capture-output.cmake -- PROGRAM [ARGUMENT...]
#
# Fails the build step when the program exits non-zero or prints nothing. The file is
# replaced only after a good run, so a failed step never leaves a half-written file behind.

if(NOT OUTPUT)
  message(FATAL_ERROR "capture-output: OUTPUT is not set")
endif()

# The words after "--" are the command line.
set(command "")
set(seen_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  if(seen_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(seen_separator TRUE)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "capture-output: no command after --")
endif()

set(partial "${OUTPUT}.partial")
execute_process(COMMAND ${command}
  OUTPUT_FILE "${partial}"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "capture-output: '${command}' failed (${status}): ${errors}")
endif()
file(SIZE "${partial}" size)
if(size EQUAL 0)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "capture-output: '${command}' printed nothing")
endif()
file(RENAME "${partial}" "${OUTPUT}")
