# Desktop entry, icons and AppStream metadata of the windowed application. Icon themes take PNG
# and SVG, not the Windows icon the application embeds: packaging/icons/ holds it as PNG, 32x32
# as drawn, 64x64 and 128x128 with each pixel enlarged (software centres list only applications
# with an icon of at least 64x64), and packaging/ the same drawing scalable. The PNGs are kept in
# the tree, so that a cross build runs no program of the target; a small converter from the
# Windows icon checks them (the test install.icons).
set(QV20_ICON_SIZES 32 64 128)
foreach(size IN LISTS QV20_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${size}x${size}/qv20-calibration-tool.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT ${QV20_GUI_COMPONENT})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qv20-calibration-tool.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT ${QV20_GUI_COMPONENT})

if(QV20_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING)
  add_executable(qv20_ico_to_png ${PROJECT_SOURCE_DIR}/packaging/ico_to_png.cpp)
  target_link_libraries(qv20_ico_to_png PRIVATE ZLIB::ZLIB)
  add_test(NAME install.icons
           COMMAND ${PROJECT_SOURCE_DIR}/tests/install/icons_test.sh $<TARGET_FILE:qv20_ico_to_png>
                   ${PROJECT_SOURCE_DIR}/gui/resources/icons/app.ico
                   ${PROJECT_SOURCE_DIR}/packaging/icons)
  set_tests_properties(install.icons PROPERTIES TIMEOUT 60)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/qv20-calibration-tool.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${QV20_GUI_COMPONENT})
# Software centres read the description from here, and offer the tool for a plugged-in board
# through its modalias. AppStream wants the file named after the component id.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.example.tessaly.qv20_calibration_tool.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${QV20_GUI_COMPONENT})
