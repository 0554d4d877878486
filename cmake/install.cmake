# Install layout of a Linux workstation in three install components, one per Debian package of
# the same name (debian/rules installs each component into its package):
#   wendrel                the command line, wendrel-pack, wendrel-yield, the udev rule, the
#                          firmware directory, the station's systemd unit and its
#                          /etc/default file, their man pages and, in QV20_WENDREL_DOC_DIR,
#                          the README (with the troubleshooting table) and USAGE
#   qv20-calibration-tool  the windows, desktop entry, icons, AppStream metadata, the picture
#                          module of wendrel-yield --png
#   qv20-sim               the virtual boards
# More for the command-line package: install(... COMPONENT ${QV20_CLI_COMPONENT}), documents
# into ${QV20_WENDREL_DOC_DIR} (examples into ${QV20_WENDREL_DOC_DIR}/examples).
include(GNUInstallDirs)

set(QV20_CLI_COMPONENT wendrel)
set(QV20_GUI_COMPONENT qv20-calibration-tool)
set(QV20_SIM_COMPONENT qv20-sim)
set(QV20_WENDREL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/wendrel)

# The tool searches this directory (and its ddrimg/) whatever the install prefix, so it is
# installed at that absolute place: under /usr/local it would be found by nobody.
set(QV20_SHARE_DIR /usr/share/wendrel)
# udev reads rules from /usr/lib/udev/rules.d and /etc/udev/rules.d only, not from a prefix.
set(QV20_UDEV_RULES_DIR /usr/lib/udev/rules.d CACHE PATH "Where the board access rule goes")

install(TARGETS wendrel wendrel-pack wendrel-yield RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT ${QV20_CLI_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.wendrel DESTINATION ${QV20_SHARE_DIR}
        RENAME README COMPONENT ${QV20_CLI_COMPONENT})
install(DIRECTORY DESTINATION ${QV20_SHARE_DIR}/ddrimg COMPONENT ${QV20_CLI_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/70-qv20-calibration.rules
        DESTINATION ${QV20_UDEV_RULES_DIR} COMPONENT ${QV20_CLI_COMPONENT})
# The command-line programs and the board's modalias as AppStream metadata, beside the udev rule
# that opens the board.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.example.tessaly.wendrel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${QV20_CLI_COMPONENT})
include(${CMAKE_CURRENT_LIST_DIR}/package_docs.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/station_service.cmake)

if(TARGET qv20-calibration-tool)
  install(TARGETS qv20-calibration-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${QV20_GUI_COMPONENT})
  include(${CMAKE_CURRENT_LIST_DIR}/desktop.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/package_yield_png.cmake)
endif()

if(TARGET qv20-sim)
  install(TARGETS qv20-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${QV20_SIM_COMPONENT})
  install(FILES ${PROJECT_SOURCE_DIR}/tools/qv20-sim/README.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qv20-sim COMPONENT ${QV20_SIM_COMPONENT})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/man_pages.cmake)
