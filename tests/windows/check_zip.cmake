# cmake -DZIP=... -P check_zip.cmake
# The zip holds the install directory with both programs, the README and the firmware folder,
# and nothing else (no libusb-1.0.dll, no build leftovers).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listing
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list ${ZIP}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "^$")
list(SORT entries)
set(expected "Tessaly Tools/" "Tessaly Tools/Wendrel/" "Tessaly Tools/Wendrel/README.txt"
             "Tessaly Tools/Wendrel/ddrimg/" "Tessaly Tools/Wendrel/wendrel-pack.exe"
             "Tessaly Tools/Wendrel/wendrel.exe")
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds:\n  ${entries}\nexpected:\n  ${expected}")
endif()
