# For test programs that load the deliverables through the host:
#   include(${CMAKE_SOURCE_DIR}/tests/host/Deliverables.cmake)
#   tb_copy_deliverables(<test target>)
#     copies every deliverable into the target's folder, refreshed whenever
#     one is rebuilt;
#   tb_own_wine_prefix(<test> <prefix folder>)
#     runs the test in a wine prefix of its own (made by a fixture test before
#     it), so that the tool settings files of the prefix's profile are its alone.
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

function(tb_own_wine_prefix test prefix)
  set(env "WINEPREFIX=${prefix}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")
  set_property(TEST ${test} PROPERTY ENVIRONMENT ${env})
  # Made with every stream redirected, so that the prefix's wineserver never
  # holds CTest's pipes.
  add_test(NAME ${test}_prefix COMMAND sh -c "wine cmd /c exit </dev/null >/dev/null 2>&1; exit 0")
  set_property(TEST ${test}_prefix PROPERTY ENVIRONMENT ${env})
  set_tests_properties(${test}_prefix PROPERTIES FIXTURES_SETUP ${test}_prefix)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${test}_prefix)
endfunction()
