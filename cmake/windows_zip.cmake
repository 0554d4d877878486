# The Windows zip: the install directory "Tessaly Tools\Wendrel\" with both programs, the
# README for Windows users and the empty ddrimg\ folder, to be extracted into
# "C:\Program Files (x86)\". libusb-1.0.dll is not in it (README.txt says where it comes from).
get_filename_component(QV20_ZIP_NAME ${QV20_ZIP} NAME)
set(stage ${CMAKE_BINARY_DIR}/zip-stage)
set(wendrel_dir "${stage}/Tessaly Tools/Wendrel")

set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)

add_custom_command(OUTPUT ${QV20_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${QV20_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${wendrel_dir}/ddrimg"
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:wendrel> $<TARGET_FILE:wendrel-pack>
          ${CMAKE_BINARY_DIR}/README.txt "${wendrel_dir}"
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
          ${CMAKE_COMMAND} -E tar cf ${QV20_ZIP} --format=zip "Tessaly Tools"
  DEPENDS wendrel wendrel-pack ${CMAKE_BINARY_DIR}/README.txt
  COMMENT "Packing ${QV20_ZIP_NAME}"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${QV20_ZIP})
