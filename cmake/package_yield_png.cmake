# With QV20_YIELD_PNG_MODULE (the Debian packages), wendrel-yield draws its --png picture through
# a module of the windowed package instead of linking Qt Gui itself: the command-line package
# then needs no graphical library, and --png works once qv20-calibration-tool is installed. The
# module sits in the library directory, found relative to the program's own place.
option(QV20_YIELD_PNG_MODULE "wendrel-yield --png through a module instead of linking Qt Gui" OFF)
if(NOT QV20_YIELD_PNG_MODULE)
  return()
endif()

add_library(wendrel-yield-png MODULE ${PROJECT_SOURCE_DIR}/packaging/yield_png_module.cpp)
# The static libraries that go into the module are built as position-independent code (the
# packages' programs are position-independent executables all the same).
set_target_properties(base qv20json yield qv20picture PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(wendrel-yield-png PRIVATE qv20picture)
# Only the module's entry is exported; the static libraries inside it stay its own.
set_target_properties(wendrel-yield-png PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                                                   VISIBILITY_INLINES_HIDDEN ON)
target_link_options(wendrel-yield-png PRIVATE -Wl,--exclude-libs,ALL -Wl,-z,defs)

set(QV20_YIELD_PNG_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/qv20-calibration-tool)
# In the build tree too the module lies where wendrel-yield (in cli/, as deep as bin/) looks for
# it, so that the build-time tests draw through it.
set_target_properties(wendrel-yield-png PROPERTIES LIBRARY_OUTPUT_DIRECTORY
                                                   ${PROJECT_BINARY_DIR}/${QV20_YIELD_PNG_MODULE_DIR})
install(TARGETS wendrel-yield-png LIBRARY DESTINATION ${QV20_YIELD_PNG_MODULE_DIR}
        COMPONENT ${QV20_GUI_COMPONENT})

file(RELATIVE_PATH module_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/qv20-calibration-tool/wendrel-yield-png.so)
target_sources(wendrel-yield PRIVATE ${PROJECT_SOURCE_DIR}/packaging/yield_png_loader.cpp)
# The loader needs picture/'s interface only, which holds no Qt.
target_include_directories(wendrel-yield PRIVATE
                           $<TARGET_PROPERTY:qv20picture,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(wendrel-yield PRIVATE QV20_YIELD_PNG
                           QV20_YIELD_PNG_MODULE_FROM_BIN="${module_from_bin}"
                           QV20_YIELD_PNG_PACKAGE="${QV20_GUI_COMPONENT}")
target_link_libraries(wendrel-yield PRIVATE ${CMAKE_DL_LIBS})
