# The documents of the command-line package in QV20_WENDREL_DOC_DIR: the README (install,
# permissions, the troubleshooting table) and USAGE. The board access error names that place, so
# that an installed system says where to read on (the copyright and changelog of each package
# come from debian/). The tests of that message take the same place.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cli/USAGE.md
        DESTINATION ${QV20_WENDREL_DOC_DIR} COMPONENT ${QV20_CLI_COMPONENT})

set(QV20_WENDREL_FULL_DOC_DIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/wendrel)
foreach(target usblink test_install_permission)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE QV20_DOC_DIR="${QV20_WENDREL_FULL_DOC_DIR}")
  endif()
endforeach()

# The plant of stations' examples, not enabled: the rsyslog snippets for a station, the central
# machine and the message size of both, the station's and the central's logrotate files, and the
# central's pull of each station's files (a systemd service and timer).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/plant/rsyslog-station.conf
              ${PROJECT_SOURCE_DIR}/packaging/plant/rsyslog-central.conf
              ${PROJECT_SOURCE_DIR}/packaging/plant/rsyslog-size.conf
              ${PROJECT_SOURCE_DIR}/packaging/plant/logrotate-station
              ${PROJECT_SOURCE_DIR}/packaging/plant/logrotate-central
              ${PROJECT_SOURCE_DIR}/packaging/plant/wendrel-plant-pull@.service
              ${PROJECT_SOURCE_DIR}/packaging/plant/wendrel-plant-pull@.timer
        DESTINATION ${QV20_WENDREL_DOC_DIR}/examples COMPONENT ${QV20_CLI_COMPONENT})
