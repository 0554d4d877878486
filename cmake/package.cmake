# Debian packages: qv20-calibration-tool (the programs, the access rule, the firmware
# directories) and qv20-sim (virtual boards for scripting without hardware).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qv20-calibration-tool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessaly Tools")
# The Maintainer field and the changelog's signature: "Name <mail address>". Set it with
# -DQV20_PACKAGE_MAINTAINER=... or through the environment variable of that name for
# ./dev package. The placeholder's address is not one anyone can write to, and lintian says so
# (bogus-mail-host); the package checks allow that one complaint while it is in use, and they
# learn so from package-docs/maintainer in the build tree.
set(QV20_MAINTAINER_PLACEHOLDER "QV20 calibration tool developers <qv20-tool@localhost>")
set(QV20_PACKAGE_MAINTAINER "${QV20_MAINTAINER_PLACEHOLDER}"
    CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${QV20_PACKAGE_MAINTAINER}")
if(QV20_PACKAGE_MAINTAINER STREQUAL QV20_MAINTAINER_PLACEHOLDER)
  file(WRITE ${PROJECT_BINARY_DIR}/package-docs/maintainer "placeholder\n")
else()
  file(WRITE ${PROJECT_BINARY_DIR}/package-docs/maintainer "set\n")
endif()

# /usr/share/wendrel and the udev rule have absolute destinations; staging through DESTDIR
# keeps them inside the package instead of on the machine that builds it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME qv20-calibration-tool)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_TOOL_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
# The first line is the synopsis; lintian takes the lines after it, each at most 80 columns with
# the space that dpkg puts in front.
set(CPACK_COMPONENT_TOOL_DESCRIPTION "Calibration tool for boards with a QV20-series processor
Attaches a board over USB (the init blob and the calibration firmware
through the boot loader), runs the DDR, SD host and SPI flash
calibrations, converts DDR parameter text and loads the flash writer.
.
Programs: wendrel (command line), qv20-calibration-tool (windows),
wendrel-pack (checks pack files) and wendrel-yield (yield maps of many
boards). A udev rule gives the user at the seat access to the boards.")

set(CPACK_DEBIAN_SIM_PACKAGE_NAME qv20-sim)
set(CPACK_DEBIAN_SIM_PACKAGE_SECTION devel)
# The boards are served through umockdev's preload library, which nothing links against.
set(CPACK_DEBIAN_SIM_PACKAGE_DEPENDS umockdev)
set(CPACK_DEBIAN_SIM_PACKAGE_SUGGESTS qv20-calibration-tool)
set(CPACK_COMPONENT_SIM_DESCRIPTION "Virtual QV20 boards for the QV20 calibration tool
qv20-sim runs a command against scripted virtual boards on an emulated
USB bus, so that the real tool can be tried and scripted without
hardware.")
# Both packages come from the one source tree and share its changelog.
set(CPACK_DEBIAN_SIM_PACKAGE_SOURCE qv20-calibration-tool)

include(${CMAKE_CURRENT_LIST_DIR}/package_docs.cmake)
qv20_package_docs(qv20-calibration-tool tool)
qv20_package_docs(qv20-sim sim)

include(CPack)
