# Each layer's headers reach its users through a folder of the build tree that holds that layer
# alone (build/layers/engine/engine -> engine/), given to them by the layer's library. An
# include of a layer that a library does not link ("gui/worker.h" in engine/) is then not
# found; tests/ and bench/ see the whole tree. tools/check_layers.sh refuses what linking allows
# but the layers do not (cli/ reaching usblink/ through the engine).
function(qv20_layer_headers target layer)
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  if(NOT IS_SYMLINK ${root}/${layer})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${root}/${layer} SYMBOLIC RESULT failed)
    if(failed)
      # No symbolic links here (Windows without the right to make them): the whole tree, and
      # only the check keeps the layers.
      message(STATUS "${layer}/ headers from the source tree: ${failed}")
      set(root ${PROJECT_SOURCE_DIR})
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
