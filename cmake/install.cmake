# Install layout of a Linux workstation: the programs in bin/, the desktop entry, icon and man
# pages under the prefix, and the places the tool and udev look up by fixed path.
include(GNUInstallDirs)

# cpack (and so the package test) builds the preinstall target first; without this that means
# the whole tree, tests and benchmarks included, behind the caller's back. Build, then install.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The tool searches this directory (and its ddrimg/) whatever the install prefix, so it is
# installed at that absolute place: under /usr/local it would be found by nobody.
set(QV20_SHARE_DIR /usr/share/wendrel)
# udev reads rules from /usr/lib/udev/rules.d and /etc/udev/rules.d only, not from a prefix.
set(QV20_UDEV_RULES_DIR /usr/lib/udev/rules.d CACHE PATH "Where the board access rule goes")

install(TARGETS wendrel wendrel-pack wendrel-yield RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT tool)
if(TARGET qv20-calibration-tool)
  install(TARGETS qv20-calibration-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT tool)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.wendrel DESTINATION ${QV20_SHARE_DIR}
        RENAME README COMPONENT tool)
install(DIRECTORY DESTINATION ${QV20_SHARE_DIR}/ddrimg COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/70-qv20-calibration.rules
        DESTINATION ${QV20_UDEV_RULES_DIR} COMPONENT tool)

# The plant of stations' examples, not enabled: the rsyslog snippets for a station and the
# central machine, the station's logrotate file.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/plant/rsyslog-station.conf
              ${PROJECT_SOURCE_DIR}/packaging/plant/rsyslog-central.conf
              ${PROJECT_SOURCE_DIR}/packaging/plant/logrotate-station
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wendrel/examples COMPONENT tool)

include(${CMAKE_CURRENT_LIST_DIR}/desktop.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/man_pages.cmake)

if(TARGET qv20-sim)
  install(TARGETS qv20-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/qv20-sim/README.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qv20-sim COMPONENT sim)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
