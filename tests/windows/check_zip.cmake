# cmake -DZIP=... -DUNZIP_DIR=... -DOBJDUMP=... -P check_zip.cmake
# The zip holds the install directory with the three programs, stripped and with their version
# resource, README.txt with the README's Windows section, USAGE.txt, the licence notices and the
# firmware folder, and nothing else (no libusb-1.0.dll, no build leftovers).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listing
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list ${ZIP}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "^$")
list(SORT entries)
set(top "Tessaly Tools/Wendrel")
set(expected "Tessaly Tools/" "${top}/" "${top}/README.txt" "${top}/USAGE.txt" "${top}/ddrimg/"
             "${top}/licenses/" "${top}/licenses/CLI11.txt" "${top}/licenses/libstdc++.txt"
             "${top}/licenses/mingw-w64-runtime.txt" "${top}/licenses/nlohmann-json.txt"
             "${top}/licenses/winpthreads.txt" "${top}/licenses/zlib.txt"
             "${top}/wendrel-pack.exe" "${top}/wendrel-yield.exe" "${top}/wendrel.exe")
list(SORT expected)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds:\n  ${entries}\nexpected:\n  ${expected}")
endif()

file(REMOVE_RECURSE ${UNZIP_DIR})
file(MAKE_DIRECTORY ${UNZIP_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${UNZIP_DIR}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot extract ${ZIP}")
endif()
set(dir "${UNZIP_DIR}/${top}")

# Windows line ends throughout: no line feed without its carriage return (file(READ) drops the
# carriage returns, so the bytes are read as hexadecimal pairs).
function(require_crlf file)
  file(READ "${dir}/${file}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " pairs "${hex}")
  string(REPLACE "0d 0a " "" pairs "${pairs}")
  string(FIND "${pairs}" "0a " bare)
  if(NOT bare EQUAL -1)
    message(FATAL_ERROR "${file} has a line end without a carriage return")
  endif()
endfunction()

function(require file text)
  file(READ "${dir}/${file}" content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} lacks \"${text}\"")
  endif()
endfunction()
# The section that the missing-DLL message points to, in Windows line ends.
foreach(text README.txt USAGE.txt licenses/libstdc++.txt licenses/zlib.txt)
  require_crlf(${text})
endforeach()
require(README.txt "Windows\n-------\n")
require(README.txt "libusb-1.0.27.7z")
require(README.txt "Zadig")
require(README.txt "%ERRORLEVEL%")
require(USAGE.txt "wendrel [CONFIG]")
require(licenses/libstdc++.txt "GCC RUNTIME LIBRARY EXCEPTION")
require(licenses/libstdc++.txt "GNU GENERAL PUBLIC LICENSE")
require(licenses/winpthreads.txt "mingw-w64 project")
require(licenses/zlib.txt "Jean-loup Gailly and Mark Adler")
require(licenses/nlohmann-json.txt "Niels Lohmann")
require(licenses/CLI11.txt "Henry Schreiner")

foreach(program wendrel wendrel-pack wendrel-yield)
  execute_process(COMMAND ${OBJDUMP} -h "${dir}/${program}.exe" OUTPUT_VARIABLE sections
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -h ${program}.exe failed")
  endif()
  if(sections MATCHES "\\.debug_" OR sections MATCHES " \\.symtab")
    message(FATAL_ERROR "${program}.exe is not stripped:\n${sections}")
  endif()
  if(NOT sections MATCHES " \\.rsrc ")
    message(FATAL_ERROR "${program}.exe has no resources (version, manifest)")
  endif()
  file(SIZE "${dir}/${program}.exe" size)
  message(STATUS "${program}.exe: ${size} bytes, stripped, with resources")
endforeach()
