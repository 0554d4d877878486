# cmake -DZIP=... -DUNZIP_DIR=... -DOBJDUMP=... [-DQT_SOURCE=...] -P check_zip.cmake
# The zip holds the install directory with the programs, stripped and with their version
# resource, README.txt with the README's Windows section, USAGE.txt, the licence notices and the
# firmware folder, and nothing else (no libusb-1.0.dll, no build leftovers). With QT_SOURCE (the
# Debian source package and version of Qt) also the windowed application with Qt's DLLs, its
# plugins and the MinGW runtime DLLs beside it, and Qt's notice naming that source.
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
set(expected "Tessaly Tools/" "${top}/" "${top}/README.txt" "${top}/USAGE.txt"
             "${top}/wendrel-pack.txt" "${top}/wendrel-yield.txt" "${top}/ddrimg/"
             "${top}/licenses/" "${top}/licenses/CLI11.txt" "${top}/licenses/libstdc++.txt"
             "${top}/licenses/mingw-w64-runtime.txt" "${top}/licenses/nlohmann-json.txt"
             "${top}/licenses/winpthreads.txt" "${top}/licenses/zlib.txt"
             "${top}/wendrel-pack.exe" "${top}/wendrel-yield.exe" "${top}/wendrel.exe")
set(programs wendrel wendrel-pack wendrel-yield)
if(QT_SOURCE)
  list(APPEND programs qv20-calibration-tool)
  list(APPEND expected "${top}/qv20-calibration-tool.exe" "${top}/Qt5Core.dll" "${top}/Qt5Gui.dll"
       "${top}/Qt5Widgets.dll" "${top}/libstdc++-6.dll" "${top}/libgcc_s_seh-1.dll"
       "${top}/libwinpthread-1.dll" "${top}/platforms/" "${top}/platforms/qwindows.dll"
       "${top}/platforms/qminimal.dll" "${top}/styles/" "${top}/styles/qwindowsvistastyle.dll"
       "${top}/imageformats/" "${top}/imageformats/qico.dll" "${top}/licenses/Qt.txt"
       "${top}/licenses/Qt-third-party/")
  # The notices of the libraries inside Qt: checked below by a few names.
  list(FILTER entries EXCLUDE REGEX "^${top}/licenses/Qt-third-party/.+")
endif()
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
foreach(text README.txt USAGE.txt wendrel-yield.txt wendrel-pack.txt licenses/libstdc++.txt
             licenses/zlib.txt)
  require_crlf(${text})
endforeach()
require(README.txt "Windows\n-------\n")
require(README.txt "libusb-1.0.27.7z")
require(README.txt "Zadig")
require(README.txt "%ERRORLEVEL%")
require(USAGE.txt "wendrel [CONFIG]")
# Notepad reads UTF-8 as such with a byte-order mark; the references are plain ASCII.
file(READ "${dir}/USAGE.txt" head LIMIT 3 HEX)
if(NOT head STREQUAL "efbbbf")
  message(FATAL_ERROR "USAGE.txt starts with ${head}, not UTF-8's byte-order mark")
endif()
foreach(page wendrel-yield wendrel-pack)
  require(${page}.txt "SYNOPSIS")
  file(STRINGS "${dir}/${page}.txt" not_ascii REGEX "[^\t\r -~]")
  if(not_ascii)
    message(FATAL_ERROR "${page}.txt holds more than plain ASCII: ${not_ascii}")
  endif()
endforeach()
require(README.txt "130 for")
# A user of the zip has no work tree to build in.
file(READ "${dir}/README.txt" readme)
string(FIND "${readme}" "./dev" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "README.txt speaks of ./dev, which a user of the zip does not have")
endif()
require(licenses/libstdc++.txt "GCC RUNTIME LIBRARY EXCEPTION")
require(licenses/libstdc++.txt "GNU GENERAL PUBLIC LICENSE")
require(licenses/winpthreads.txt "mingw-w64 project")
require(licenses/zlib.txt "Jean-loup Gailly and Mark Adler")
require(licenses/zlib.txt "linked into wendrel-pack.exe and wendrel-yield.exe")
require(licenses/nlohmann-json.txt "Niels Lohmann")
require(licenses/CLI11.txt "Henry Schreiner")

if(QT_SOURCE)
  require_crlf(licenses/Qt.txt)
  require(licenses/Qt.txt "${QT_SOURCE}")
  require(licenses/Qt.txt "-xplatform win32-g++")
  require(licenses/Qt.txt "GNU LESSER GENERAL PUBLIC LICENSE")
  require(licenses/Qt.txt "GNU GENERAL PUBLIC LICENSE")
  require(licenses/Qt-third-party/pcre2-LICENCE.txt "PCRE2")
  require(licenses/Qt-third-party/libpng-LICENSE.txt "libpng")
  require(licenses/Qt-third-party/harfbuzz-ng-COPYING.txt "HarfBuzz")
endif()

foreach(program IN LISTS programs)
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
