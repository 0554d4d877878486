# Tests of the cross build run under wine (Debian's wine64), headless and quiet, in a prefix of
# their own inside the build tree. The prefix is made by the test win.prefix, which every other
# test of the build needs, so that parallel tests never race to create it.
find_program(QV20_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QV20_WINE64 wine64)
if(NOT QV20_WINE64)
  message(STATUS "wine64 not found: the Windows programs build, their tests cannot run")
  return()
endif()
set(QV20_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# No display (no window, no dialog) and no downloads of Mono or Gecko on the first start.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
    WINEPREFIX=${QV20_WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    ${QV20_WINE64})
# The same on an X display, for the windows' tests (tests/windows/xvfb.sh makes the display;
# run_qt_test.cmake sets DISPLAY).
set(QV20_WINE_DISPLAY_EMULATOR
    ${CMAKE_COMMAND} -E env WINEPREFIX=${QV20_WINE_PREFIX} WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= ${QV20_WINE64})
set(QV20_WINE_DISPLAY_FILE ${CMAKE_BINARY_DIR}/wine-display)
