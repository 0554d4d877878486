# cmake -DDISPLAY_FILE=... -DLOG=... "-DEMULATOR=..." -DTEST=prog.exe [-DARGS=...] -P run_qt_test.cmake
# Runs a Qt Test program under wine on the tests' X display. There a Qt Test program's report
# did not reach the pipe of its standard output, so it goes to a file (-o) and is printed from
# there.
cmake_minimum_required(VERSION 3.25)
file(READ ${DISPLAY_FILE} number)
string(STRIP "${number}" number)
set(ENV{DISPLAY} ":${number}")
file(REMOVE ${LOG})
execute_process(COMMAND ${EMULATOR} ${TEST} -o "Z:${LOG},txt" ${ARGS} RESULT_VARIABLE rc)
if(EXISTS ${LOG})
  file(READ ${LOG} report)
  file(REMOVE ${LOG})
  message("${report}")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST} ended with status ${rc}")
endif()
