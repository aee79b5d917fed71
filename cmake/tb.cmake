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
