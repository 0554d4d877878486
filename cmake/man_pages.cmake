# The man pages, written in packaging/man/ (tests/install/man_pages_test.sh checks that every
# option of each program's --help is on its page), with the version and the release date filled
# in; string(TIMESTAMP) takes the date from SOURCE_DATE_EPOCH when it is set, so that a package
# build is reproducible.
string(TIMESTAMP QV20_MAN_DATE "%Y-%m-%d" UTC)

function(qv20_man_page page component)
  set(source ${PROJECT_SOURCE_DIR}/packaging/man/${page}.1)
  set(built ${PROJECT_BINARY_DIR}/man/${page}.1)
  configure_file(${source} ${built} @ONLY)
  install(FILES ${built} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

qv20_man_page(wendrel ${QV20_CLI_COMPONENT})
qv20_man_page(wendrel-pack ${QV20_CLI_COMPONENT})
qv20_man_page(wendrel-yield ${QV20_CLI_COMPONENT})
if(TARGET qv20-calibration-tool)
  qv20_man_page(qv20-calibration-tool ${QV20_GUI_COMPONENT})
endif()
if(TARGET qv20-sim)
  qv20_man_page(qv20-sim ${QV20_SIM_COMPONENT})
endif()
