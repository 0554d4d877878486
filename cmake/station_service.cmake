# The test station as a service of the command-line package: the systemd unit, its
# /etc/default file with the station's command line, and the logrotate example that reopens
# the log by SIGHUP. The unit goes where this system's systemd reads units from (systemd.pc;
# /lib/systemd/system on Debian 12), which Debian's dh_installsystemd looks at.
if(WIN32)
  return()
endif()

pkg_get_variable(QV20_SYSTEMD_PC_UNIT_DIR systemd systemdsystemunitdir)
if(NOT QV20_SYSTEMD_PC_UNIT_DIR)
  set(QV20_SYSTEMD_PC_UNIT_DIR /usr/lib/systemd/system)
endif()
set(QV20_SYSTEMD_UNIT_DIR ${QV20_SYSTEMD_PC_UNIT_DIR} CACHE PATH "Where the station's unit goes")

# The unit names the program where it is installed: the prefix of `cmake --install --prefix`.
set(QV20_STATION_UNIT_SOURCE ${PROJECT_SOURCE_DIR}/packaging/systemd/wendrel-station.service)
set(unit_built ${PROJECT_BINARY_DIR}/packaging/wendrel-station.service)
install(CODE "
  file(READ \"${QV20_STATION_UNIT_SOURCE}\" unit)
  string(REPLACE \"@QV20_WENDREL_PROGRAM@\"
         \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/wendrel\" unit \"\${unit}\")
  file(WRITE \"${unit_built}\" \"\${unit}\")
  file(INSTALL \"${unit_built}\" DESTINATION \"${QV20_SYSTEMD_UNIT_DIR}\")
" COMPONENT ${QV20_CLI_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/wendrel-station.default
        DESTINATION /etc/default RENAME wendrel-station COMPONENT ${QV20_CLI_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/logrotate-wendrel-station
        DESTINATION ${QV20_WENDREL_DOC_DIR}/examples COMPONENT ${QV20_CLI_COMPONENT})
