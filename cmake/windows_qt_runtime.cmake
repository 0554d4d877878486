# What the windowed application and wendrel-yield --png need beside them on Windows: the Qt
# DLLs, the platform plugins (windows for the windows, minimal for pictures without a display),
# the windowsvista style, the ico image format (the window icon) and the MinGW runtime DLLs
# that Qt's DLLs link, in the layout of the install directory. The zip and the MSI take them
# from QV20_QT_RUNTIME_DIR; a copy goes beside the programs and the tests in the build tree,
# since under wine Qt finds its plugins beside the program and not through QT_PLUGIN_PATH.
#   QV20_QT_RUNTIME_DIR     the folder
#   QV20_QT_RUNTIME_FILES   its files, relative to the folder
#   qt_runtime              the target that fills it and the copies
set(QV20_QT_RUNTIME_DIR ${CMAKE_BINARY_DIR}/qt-runtime)
set(runtime_dirs ${QV20_QT_RUNTIME_DIR} ${CMAKE_BINARY_DIR}/gui ${CMAKE_BINARY_DIR}/cli
    ${CMAKE_BINARY_DIR}/tests/gui)
set(QV20_QT_RUNTIME_FILES "")
set(runtime_sources "")
set(runtime_outputs "")
set(runtime_copies "")

function(qv20_qt_runtime_file source relative)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} is missing from Qt for MinGW-w64: run ./dev windows")
  endif()
  get_filename_component(folder ${relative} DIRECTORY)
  list(APPEND QV20_QT_RUNTIME_FILES ${relative})
  list(APPEND runtime_sources ${source})
  foreach(dir IN LISTS runtime_dirs)
    list(APPEND runtime_outputs ${dir}/${relative})
    list(APPEND runtime_copies
         COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/${folder}
         COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${relative})
  endforeach()
  foreach(list QV20_QT_RUNTIME_FILES runtime_sources runtime_outputs runtime_copies)
    set(${list} "${${list}}" PARENT_SCOPE)
  endforeach()
endfunction()

foreach(module Core Gui Widgets)
  qv20_qt_runtime_file(${QV20_WINDOWS_QT}/bin/Qt5${module}.dll Qt5${module}.dll)
endforeach()
foreach(plugin platforms/qwindows platforms/qminimal styles/qwindowsvistastyle
               imageformats/qico)
  qv20_qt_runtime_file(${QV20_WINDOWS_QT}/plugins/${plugin}.dll ${plugin}.dll)
endforeach()
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(path "${path}" REALPATH)
  qv20_qt_runtime_file(${path} ${dll})
endforeach()

add_custom_command(OUTPUT ${runtime_outputs}
  ${runtime_copies}
  DEPENDS ${runtime_sources}
  COMMENT "Copying Qt's DLLs and plugins beside the programs"
  VERBATIM)
add_custom_target(qt_runtime ALL DEPENDS ${runtime_outputs})

# Qt's notice: the LGPLv3 with the GPLv3 it builds on, and the exact source of these DLLs, as
# tools/windows_qt.sh recorded it; the notices of the libraries inside Qt beside it.
set(QV20_QT_SOURCE_FILE ${QV20_WINDOWS_QT}/../source.txt)
if(NOT EXISTS ${QV20_QT_SOURCE_FILE})
  message(FATAL_ERROR "${QV20_QT_SOURCE_FILE} is missing: run ./dev windows")
endif()
file(STRINGS ${QV20_QT_SOURCE_FILE} source_lines)
foreach(line IN LISTS source_lines)
  if(line MATCHES "^source: (.*)$")
    set(QT_SOURCE "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^configure: (.*)$")
    set(QT_CONFIGURE "${CMAKE_MATCH_1}")
  endif()
endforeach()
file(GLOB QV20_QT_THIRD_PARTY_NOTICES ${QV20_WINDOWS_QT}/../licenses/third-party/*.txt)
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" QT_VERSION "${QT_SOURCE}")
file(READ ${QV20_WINDOWS_QT}/../licenses/LICENSE.LGPL3 LGPL3)
file(READ ${QV20_WINDOWS_QT}/../licenses/LICENSE.GPL3 GPL3)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-qt-notice.txt.in
               ${CMAKE_BINARY_DIR}/Qt-lf.txt @ONLY)
