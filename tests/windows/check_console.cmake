# cmake -DEMULATOR="wine command" -DWENDREL=Z:/.../wendrel.exe -DWORK=dir -P check_console.cmake
# wendrel.exe at a console in code page 437, as a US Windows starts one: `script` gives wine a
# terminal, so that the program's standard output is a console. A name outside the code page
# must reach the screen whole ("nö-such-日本.txt"), which it does only when the program writes
# to the console in UTF-16; its bytes in code page 437 would show as "nÃ¶-such-æ—¥æœ¬.txt".
cmake_minimum_required(VERSION 3.25)
set(name "nö-such-日本.txt")
list(JOIN EMULATOR " " wine)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{LANG} C.UTF-8)
execute_process(
  COMMAND script -qec "${wine} cmd /c 'chcp 437 >nul & ${WENDREL} -c ${name}'" ${WORK}/console.log
  WORKING_DIRECTORY ${WORK} OUTPUT_QUIET ERROR_QUIET TIMEOUT 120 RESULT_VARIABLE rc)
file(READ ${WORK}/console.log screen)
string(FIND "${screen}" "Open ${name} failed" shown)
if(shown EQUAL -1)
  message(FATAL_ERROR "the console shows:\n${screen}\nnot \"Open ${name} failed\"")
endif()
message(STATUS "the console shows \"Open ${name} failed\"")
