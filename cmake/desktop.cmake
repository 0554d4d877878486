# Desktop entry, icon and AppStream metadata of the windowed application. Icon themes take PNG, not the Windows
# icon the application embeds, so a small host tool converts it at build time.
if(NOT TARGET qv20-calibration-tool)
  return()
endif()

add_executable(qv20_ico_to_png ${PROJECT_SOURCE_DIR}/packaging/ico_to_png.cpp)
target_link_libraries(qv20_ico_to_png PRIVATE ZLIB::ZLIB)

set(QV20_ICON_PNG ${PROJECT_BINARY_DIR}/icons/qv20-calibration-tool.png)
set(QV20_ICON_ICO ${PROJECT_SOURCE_DIR}/gui/resources/icons/app.ico)
add_custom_command(
  OUTPUT ${QV20_ICON_PNG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons
  COMMAND qv20_ico_to_png ${QV20_ICON_ICO} ${QV20_ICON_PNG}
  DEPENDS qv20_ico_to_png ${QV20_ICON_ICO}
  COMMENT "Application icon as PNG")
add_custom_target(qv20_icon_png ALL DEPENDS ${QV20_ICON_PNG})

install(FILES ${QV20_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
        COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qv20-calibration-tool.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tool)
# Software centres read the description from here, and offer the tool for a plugged-in board
# through its modalias. AppStream wants the file named after the component id.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tessaly.qv20.calibration_tool.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT tool)
