# Use of the simulated vendor tool API DLL from a test folder:
#   include(${CMAKE_SOURCE_DIR}/tests/simulator/ToolSimulator.cmake)
#   tb_use_tool_simulator(<test target>)
# The target then depends on every built simulator file and gets
# TB_TOOL_SIMULATOR_REL, the simulator folder relative to the target's own
# folder (forward slashes), which SimControl.hpp uses to find a variant:
#   toolsim::SimulatorPath("no_pgm", "ICD2API.dll")
set(TB_TOOL_SIMULATOR_DIR ${CMAKE_BINARY_DIR}/tests/simulator)

function(tb_use_tool_simulator target)
  add_dependencies(${target} tool_simulator)
  get_target_property(out ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT out)
    get_target_property(out ${target} BINARY_DIR)
  endif()
  file(RELATIVE_PATH rel ${out} ${TB_TOOL_SIMULATOR_DIR})
  if(rel STREQUAL "")
    set(rel ".")
  endif()
  target_compile_definitions(${target} PRIVATE TB_TOOL_SIMULATOR_REL="${rel}")
endfunction()
