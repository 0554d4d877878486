# Desktop entry, icons and AppStream metadata of the windowed application. Icon themes take PNG
# and SVG, not the Windows icon the application embeds, so a small host tool converts it at build
# time: 32x32 as drawn, 64x64 and 128x128 with each pixel enlarged (software centres list only
# applications with an icon of at least 64x64), and packaging/ holds the same drawing scalable.
add_executable(qv20_ico_to_png ${PROJECT_SOURCE_DIR}/packaging/ico_to_png.cpp)
target_link_libraries(qv20_ico_to_png PRIVATE ZLIB::ZLIB)

set(QV20_ICON_ICO ${PROJECT_SOURCE_DIR}/gui/resources/icons/app.ico)
set(icons)
foreach(scale 1 2 4)
  math(EXPR size "32 * ${scale}")
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/qv20-calibration-tool.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
    COMMAND qv20_ico_to_png ${QV20_ICON_ICO} ${png} ${scale}
    DEPENDS qv20_ico_to_png ${QV20_ICON_ICO}
    COMMENT "Application icon as ${size}x${size} PNG")
  list(APPEND icons ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT ${QV20_GUI_COMPONENT})
endforeach()
add_custom_target(qv20_icon_png ALL DEPENDS ${icons})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qv20-calibration-tool.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT ${QV20_GUI_COMPONENT})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/qv20-calibration-tool.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${QV20_GUI_COMPONENT})
# Software centres read the description from here, and offer the tool for a plugged-in board
# through its modalias. AppStream wants the file named after the component id.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tessaly.qv20.calibration_tool.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${QV20_GUI_COMPONENT})
