# The Windows programs' resources (version information and the manifest) and the zip: the
# install directory "Tessaly Tools\Wendrel\" with the stripped programs, README.txt (the
# README's Windows section), USAGE.txt, the licence notices of what is linked into the programs
# and the empty ddrimg\ folder, to be extracted into "C:\Program Files (x86)\". libusb-1.0.dll
# is not in it (README.txt says where it comes from).
enable_language(RC)
set(resources ${CMAKE_BINARY_DIR}/windows-resources)
string(REPLACE "." "," VERSION_COMMAS "${PROJECT_VERSION}")
string(REGEX MATCHALL "," commas "${VERSION_COMMAS}")
list(LENGTH commas count)
foreach(i RANGE ${count} 2)
  string(APPEND VERSION_COMMAS ",0")
endforeach()
set(QV20_WINDOWS_PROGRAMS
    "wendrel|QV20 calibration tool command line"
    "wendrel-pack|QV20 pack file checker"
    "wendrel-yield|QV20 yield map of results logs")
if(TARGET qv20-calibration-tool)
  list(APPEND QV20_WINDOWS_PROGRAMS "qv20-calibration-tool|QV20 calibration tool")
endif()
set(zip_programs "")
foreach(entry IN LISTS QV20_WINDOWS_PROGRAMS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 NAME)
  list(GET fields 1 DESCRIPTION)
  # The windowed application: Explorer's and the taskbar's icon, and aware of each monitor's
  # DPI (it scales its windows by the monitor's factor, gui/app_start.cpp).
  set(ICON "")
  set(DPI_AWARENESS "")
  if(NAME STREQUAL "qv20-calibration-tool")
    set(ICON "1 ICON \"${PROJECT_SOURCE_DIR}/gui/resources/icons/app.ico\"")
    set(DPI_AWARENESS "\n      <ws1:dpiAware>true/pm</ws1:dpiAware>\n      <ws2:dpiAwareness>PerMonitor</ws2:dpiAwareness>")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows.manifest ${resources}/${NAME}.manifest
                 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-resource.rc.in ${resources}/${NAME}.rc
                 @ONLY)
  target_sources(${NAME} PRIVATE ${resources}/${NAME}.rc)
  set_property(SOURCE ${resources}/${NAME}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${resources}/${NAME}.manifest)
  list(APPEND zip_programs ${NAME})
endforeach()

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

get_filename_component(QV20_ZIP_NAME ${QV20_ZIP} NAME)
set(stage ${CMAKE_BINARY_DIR}/zip-stage)
set(wendrel_dir "${stage}/Tessaly Tools/Wendrel")
find_program(QV20_STRIP NAMES ${QV20_MINGW_TRIPLE}-strip REQUIRED)

# Text files with Windows line ends, so that every editor shows them as they are meant; with
# UTF8_BOM a UTF-8 byte-order mark first, by which Notepad tells UTF-8 from the ANSI code page.
function(qv20_windows_text source destination)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "UTF8_BOM" "" "")
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  if(ARG_UTF8_BOM)
    string(ASCII 239 187 191 bom)
    set(text "${bom}${text}")
  endif()
  file(WRITE ${destination} "${text}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# README.txt: the Windows README around the README's own "Windows" section, to which the
# programs' messages point.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(REGEX MATCH "\n## Windows\n.*" WINDOWS_SECTION "${readme}")
string(REGEX REPLACE "^\n## Windows\n\n?" "" WINDOWS_SECTION "${WINDOWS_SECTION}")
string(FIND "${WINDOWS_SECTION}" "\n## " end)
string(SUBSTRING "${WINDOWS_SECTION}" 0 ${end} WINDOWS_SECTION)
# A user of the zip builds nothing: the section ends where building on Windows begins.
string(FIND "${WINDOWS_SECTION}" "\nBuilding everything on Windows" end)
string(SUBSTRING "${WINDOWS_SECTION}" 0 ${end} WINDOWS_SECTION)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/README.md)
set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
               ${CMAKE_BINARY_DIR}/README-lf.txt @ONLY)
qv20_windows_text(${CMAKE_BINARY_DIR}/README-lf.txt ${CMAKE_BINARY_DIR}/README.txt)
qv20_windows_text(${PROJECT_SOURCE_DIR}/cli/USAGE.md ${CMAKE_BINARY_DIR}/USAGE.txt UTF8_BOM)
# The references of wendrel-yield and wendrel-pack: their man pages as plain ASCII text.
find_program(QV20_GROFF groff REQUIRED)
string(TIMESTAMP QV20_MAN_DATE "%Y-%m-%d" UTC)
set(references "")
foreach(page wendrel-yield wendrel-pack)
  set(man ${CMAKE_BINARY_DIR}/zip-man/${page})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1 ${man}.1 @ONLY)
  execute_process(COMMAND ${QV20_GROFF} -man -Tascii -P-cbou ${man}.1 OUTPUT_FILE ${man}.txt
                  COMMAND_ERROR_IS_FATAL ANY)
  qv20_windows_text(${man}.txt ${CMAKE_BINARY_DIR}/${page}.txt)
  list(APPEND references ${CMAKE_BINARY_DIR}/${page}.txt)
endforeach()
set(strips "")
file(GLOB notices ${PROJECT_SOURCE_DIR}/packaging/windows-licenses/*.txt)
set(licenses ${CMAKE_BINARY_DIR}/licenses)
set(license_files "")
foreach(notice IN LISTS notices)
  get_filename_component(name ${notice} NAME)
  qv20_windows_text(${notice} ${licenses}/${name})
  list(APPEND license_files ${licenses}/${name})
endforeach()
set(qt_copies "")
if(TARGET qv20-calibration-tool)
  qv20_windows_text(${CMAKE_BINARY_DIR}/Qt-lf.txt ${licenses}/Qt.txt)
  list(APPEND license_files ${licenses}/Qt.txt)
  set(qt_notices "")
  foreach(notice IN LISTS QV20_QT_THIRD_PARTY_NOTICES)
    get_filename_component(name ${notice} NAME)
    qv20_windows_text(${notice} ${licenses}/Qt-third-party/${name})
    list(APPEND qt_notices ${licenses}/Qt-third-party/${name})
  endforeach()
  list(APPEND qt_copies
       COMMAND ${CMAKE_COMMAND} -E make_directory "${wendrel_dir}/licenses/Qt-third-party"
       COMMAND ${CMAKE_COMMAND} -E copy ${qt_notices} "${wendrel_dir}/licenses/Qt-third-party"
       COMMAND ${CMAKE_COMMAND} -E copy_directory ${QV20_QT_RUNTIME_DIR} "${wendrel_dir}")
  foreach(file IN LISTS QV20_QT_RUNTIME_FILES)
    list(APPEND strips COMMAND ${QV20_STRIP} --strip-unneeded "${wendrel_dir}/${file}")
  endforeach()
endif()

# The entries carry the last commit's time, not the build's.
set(zip_mtime "")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC git -C ${PROJECT_SOURCE_DIR} log -1
                        "--date=format-local:%Y-%m-%d %H:%M:%S" --format=%cd
                OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE rc ERROR_QUIET)
if(rc EQUAL 0 AND commit_time)
  set(zip_mtime "--mtime=${commit_time} UTC")
endif()
set(copies "")
foreach(program IN LISTS zip_programs)
  list(APPEND copies $<TARGET_FILE:${program}>)
  list(APPEND strips COMMAND ${QV20_STRIP} --strip-all "${wendrel_dir}/${program}.exe")
endforeach()
add_custom_command(OUTPUT ${QV20_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${QV20_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${wendrel_dir}/ddrimg" "${wendrel_dir}/licenses"
  COMMAND ${CMAKE_COMMAND} -E copy ${copies} ${CMAKE_BINARY_DIR}/README.txt
          ${CMAKE_BINARY_DIR}/USAGE.txt ${references} "${wendrel_dir}"
  COMMAND ${CMAKE_COMMAND} -E copy ${license_files} "${wendrel_dir}/licenses"
  ${qt_copies}
  ${strips}
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
          ${CMAKE_COMMAND} -E tar cf ${QV20_ZIP} --format=zip ${zip_mtime} "Tessaly Tools"
  DEPENDS ${zip_programs} ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/USAGE.txt ${references}
          ${license_files} $<$<TARGET_EXISTS:qt_runtime>:qt_runtime>
  COMMENT "Packing ${QV20_ZIP_NAME}"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${QV20_ZIP})

# The MSI holds the same files as the zip, taken from its staged install directory.
if(TARGET qv20-calibration-tool)
  set(msi_files README.txt USAGE.txt wendrel-yield.txt wendrel-pack.txt)
  foreach(program IN LISTS zip_programs)
    list(APPEND msi_files ${program}.exe)
  endforeach()
  foreach(notice IN LISTS license_files)
    get_filename_component(name ${notice} NAME)
    list(APPEND msi_files licenses/${name})
  endforeach()
  foreach(notice IN LISTS qt_notices)
    get_filename_component(name ${notice} NAME)
    list(APPEND msi_files licenses/Qt-third-party/${name})
  endforeach()
  list(APPEND msi_files ${QV20_QT_RUNTIME_FILES})
  set(msi_dirs "" ddrimg licenses licenses/Qt-third-party platforms styles imageformats)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_msi.cmake)
endif()
