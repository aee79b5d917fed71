# Helpers shared by the folders' CMakeLists.

# The script that gives every test its verdict (see the script).
set(TB_TEST_VERDICT ${CMAKE_CURRENT_LIST_DIR}/test-verdict.sh)

# tb_add_test(NAME <name> COMMAND <command> [<argument>...] [WORKING_DIRECTORY <dir>]
#             [GTEST] [NO_SKIP] [EXPECT <ERE>...])
# Registers one CTest test that passes only when its exit code and its output
# both say so (cmake/test-verdict.sh): exit code 0, no crash or sanitizer
# report; with GTEST, GoogleTest's closing summary with at least one test run
# and none failed; with NO_SKIP, no test skipped; with EXPECT, lines matching
# the patterns in that order. A command that names an executable target runs
# that program, under wine in the Windows build.
function(tb_add_test)
  cmake_parse_arguments(T "GTEST;NO_SKIP" "NAME;WORKING_DIRECTORY" "COMMAND;EXPECT" ${ARGN})
  list(POP_FRONT T_COMMAND program)
  if(TARGET ${program})
    get_target_property(type ${program} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(program ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}>)
    endif()
  endif()
  set(options)
  if(T_GTEST)
    list(APPEND options --gtest)
  endif()
  if(T_NO_SKIP)
    list(APPEND options --no-skip)
  endif()
  foreach(pattern ${T_EXPECT})
    list(APPEND options --expect ${pattern})
  endforeach()
  set(directory)
  if(T_WORKING_DIRECTORY)
    set(directory WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${T_NAME} COMMAND sh ${TB_TEST_VERDICT} ${options} -- ${program} ${T_COMMAND} ${directory})
  set_property(GLOBAL APPEND PROPERTY TB_VERDICT_TESTS ${T_NAME})
  # The name now: a deferred call reads its variables when it runs.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tb_check_no_pass_pattern [[${T_NAME}]])")
endfunction()

# tb_add_gtest(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest program registered as one CTest test. In the Windows build it
# runs under wine (CMAKE_CROSSCOMPILING_EMULATOR) with the project's prefix.
function(tb_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  tb_add_test(NAME ${name} GTEST COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  tb_test_environment(${name})
endfunction()

# tb_check_test_verdicts(<directory>)
# Stops the configuration when a test below the directory was registered
# without tb_add_test: CTest alone would let a pass pattern, or a crash that
# leaves exit code 0, pass it.
function(tb_check_test_verdicts dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(checked GLOBAL PROPERTY TB_VERDICT_TESTS)
  foreach(test ${tests})
    if(NOT test IN_LIST checked)
      message(FATAL_ERROR "test ${test} (${dir}): register it with tb_add_test (cmake/tb.cmake), "
        "so that its exit code and its output both count")
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    tb_check_test_verdicts(${child})
  endforeach()
endfunction()

# At the end of the test's folder: a pass pattern would make CTest ignore the
# exit code of the verdict.
function(tb_check_no_pass_pattern test)
  get_test_property(${test} PASS_REGULAR_EXPRESSION pass)
  if(pass)
    message(FATAL_ERROR "test ${test}: no PASS_REGULAR_EXPRESSION; tb_add_test's EXPECT checks the output")
  endif()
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
  tb_add_test(NAME ${test}_prefix COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix-prepare.sh)
  set_property(TEST ${test}_prefix PROPERTY ENVIRONMENT ${env})
  set_tests_properties(${test}_prefix PROPERTIES FIXTURES_SETUP ${test}_prefix)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${test}_prefix)
endfunction()
