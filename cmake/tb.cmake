# Helpers shared by the folders' CMakeLists.

# tb_add_gtest(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest program registered as one CTest test. In the Windows build it
# runs under wine (CMAKE_CROSSCOMPILING_EMULATOR) with the project's prefix.
function(tb_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  tb_test_environment(${name})
  # A program counts as passed only when GoogleTest printed its closing summary
  # and reported no failure: a crash under wine that still left exit code 0
  # then fails as well.
  set_tests_properties(${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\]"
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\];Unhandled exception;wine: Unhandled")
endfunction()

# Environment of a test: the wine prefix inside the build tree, quiet wine.
function(tb_test_environment test)
  if(TB_WINDOWS)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "WINEPREFIX=${TB_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine_prefix)
  endif()
endfunction()

# tb_deliverables_beside(<name> <targets...>)
# Copies the deliverables into the current binary folder, beside the test
# programs that load them, refreshed whenever a deliverable is rebuilt; the
# targets depend on the copies (custom target <name>). The copies are the DLLs
# as built, without debug sections; their debug files stay beside the originals.
function(tb_deliverables_beside name)
  set(copies)
  foreach(dll ${TB_DELIVERABLES})
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/${dll}.dll)
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${dll}> ${copy}
      DEPENDS ${dll} VERBATIM)
    list(APPEND copies ${copy})
  endforeach()
  add_custom_target(${name} ALL DEPENDS ${copies})
  foreach(target ${ARGN})
    add_dependencies(${target} ${name})
  endforeach()
endfunction()

# tb_own_wine_prefix(<test> <prefix folder>)
# Runs the test in a wine prefix of its own, made by a fixture test before it,
# so that the files of the prefix's profile (the tool's settings files) are
# the test's alone.
function(tb_own_wine_prefix test prefix)
  set(env "WINEPREFIX=${prefix}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")
  set_property(TEST ${test} PROPERTY ENVIRONMENT ${env})
  # Made and prepared as every test prefix is (the script redirects every
  # stream, so that the prefix's wineserver never holds CTest's pipes).
  add_test(NAME ${test}_prefix COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix-prepare.sh)
  set_property(TEST ${test}_prefix PROPERTY ENVIRONMENT ${env})
  set_tests_properties(${test}_prefix PROPERTIES FIXTURES_SETUP ${test}_prefix)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${test}_prefix)
endfunction()
