# What every Debian package carries in /usr/share/doc/<package>/: the copyright in the
# machine-readable format and, the packages being native, changelog.gz. The changelog is signed
# by the packages' Maintainer, so it names whoever built them.
find_program(QV20_GZIP gzip REQUIRED)

set(QV20_CHANGELOG ${PROJECT_BINARY_DIR}/package-docs/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${QV20_CHANGELOG} @ONLY)
add_custom_command(
  OUTPUT ${QV20_CHANGELOG}.gz
  COMMAND ${QV20_GZIP} -9nkf ${QV20_CHANGELOG}
  DEPENDS ${QV20_CHANGELOG}
  COMMENT "The packages' changelog")
add_custom_target(qv20_changelog ALL DEPENDS ${QV20_CHANGELOG}.gz)

function(qv20_package_docs package component)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${QV20_CHANGELOG}.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()
