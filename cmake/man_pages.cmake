# Man pages of every program, made from its own --help at build time so that they never disagree
# with it; the extra sections (exit statuses, files) come from packaging/*.h2m. The windowed
# application answers --help before it opens a display, so this works on a machine without one.
find_program(QV20_HELP2MAN help2man)
find_program(QV20_GZIP gzip)
if(NOT QV20_HELP2MAN OR NOT QV20_GZIP)
  message(WARNING "help2man or gzip not found: no man pages (Debian packages help2man, gzip)")
  return()
endif()

function(qv20_man_page target component)
  set(include_file ${PROJECT_SOURCE_DIR}/packaging/${target}.h2m)
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${QV20_HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
            --include=${include_file} --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${QV20_GZIP} -9nf ${page}
    DEPENDS ${target} ${include_file}
    COMMENT "Man page of ${target}")
  add_custom_target(qv20_man_${target} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

qv20_man_page(wendrel tool)
qv20_man_page(wendrel-pack tool)
qv20_man_page(wendrel-yield tool)
if(TARGET qv20-calibration-tool)
  qv20_man_page(qv20-calibration-tool tool)
endif()
if(TARGET qv20-sim)
  qv20_man_page(qv20-sim sim)
endif()
