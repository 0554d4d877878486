# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix, the
# variant with std::thread). The programs are linked statically apart from the system DLLs; the
# header-only libraries and libusb's header come from the Debian packages of the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QV20_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QV20_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV20_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QV20_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QV20_MINGW_TRIPLE})
# Qt for MinGW-w64, built from Debian's qtbase source by tools/windows_qt.sh (./dev windows
# passes its prefix); its moc, uic and rcc run on the build machine.
set(QV20_WINDOWS_QT "" CACHE PATH "Prefix of Qt 5 for MinGW-w64 (tools/windows_qt.sh)")
if(QV20_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QV20_WINDOWS_QT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc, winpthread and zlib go into the programs, so nothing but Windows' own DLLs
# (and libusb-1.0.dll, loaded when a board command needs it) has to be shipped.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

# Headers that are the same on every system, taken from the build machine without putting all
# of /usr/include (glibc's headers) on the include path.
set(QV20_HOST_HEADERS nlohmann CLI libusb-1.0/libusb.h)
set(QV20_HOST_HEADER_ROOT /usr/include)
set(QV20_GTEST_SOURCE_DIR /usr/src/googletest)
