# The deliverables beside a test program that loads them through the host:
#   include(${CMAKE_SOURCE_DIR}/tests/host/Deliverables.cmake)
#   tb_copy_deliverables(<test target>)
# copies every deliverable into the target's folder, refreshed whenever one
# is rebuilt.
function(tb_copy_deliverables target)
  get_target_property(dir ${target} BINARY_DIR)
  set(copies)
  foreach(dll ${TB_DELIVERABLES})
    set(copy ${dir}/${dll}.dll)
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${dll}> ${copy}
      DEPENDS ${dll} VERBATIM)
    list(APPEND copies ${copy})
  endforeach()
  add_custom_target(${target}_dlls ALL DEPENDS ${copies})
  add_dependencies(${target} ${target}_dlls)
endfunction()
