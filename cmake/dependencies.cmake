# The libraries every build needs. A native build finds them as installed packages; the cross
# build for Windows (cmake/toolchain-mingw-w64.cmake) takes the header-only ones and libusb's
# header from the build machine and has no libusb to link: usblink loads libusb-1.0.dll itself.

find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

if(QV20_HOST_HEADERS)
  # Only the named headers are linked into a folder of the build tree, so that the cross
  # compiler never sees the build machine's C library headers.
  set(host_include ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${host_include})
  foreach(header IN LISTS QV20_HOST_HEADERS)
    get_filename_component(name ${header} NAME)
    if(NOT EXISTS ${QV20_HOST_HEADER_ROOT}/${header})
      message(FATAL_ERROR "${QV20_HOST_HEADER_ROOT}/${header} is missing: run ./dev windows")
    endif()
    file(CREATE_LINK ${QV20_HOST_HEADER_ROOT}/${header} ${host_include}/${name} SYMBOLIC)
  endforeach()
  foreach(target nlohmann_json::nlohmann_json CLI11::CLI11 qv20::libusb_header)
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_include})
  endforeach()
else()
  find_package(nlohmann_json 3 REQUIRED)
  find_package(CLI11 REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
  # sd_notify: wendrel --watch tells a service manager that it is ready, how it goes and that
  # it is alive.
  pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
  add_library(qv20::libusb_header INTERFACE IMPORTED)
  set_target_properties(qv20::libusb_header PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${LIBUSB_INCLUDE_DIRS}")
endif()
