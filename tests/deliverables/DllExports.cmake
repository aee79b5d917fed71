# tb_objdump_lines(<objdump> <option> <file> <lines var>) for cmake -P scripts:
# what "objdump <option> <file>" prints, as a list of lines. Stops with an
# error when objdump fails.
function(tb_objdump_lines objdump option file lines_var)
  execute_process(COMMAND "${objdump}" ${option} "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${objdump} ${option} ${file} failed (${rc})")
  endif()
  string(REPLACE "\n" ";" lines "${dump}")
  set(${lines_var} "${lines}" PARENT_SCOPE)
endfunction()

# tb_read_dll_exports(<objdump> <dll> <exports var> <ordinals var>) for cmake -P
# scripts: the DLL's named exports as NAME@ORDINAL, and every ordinal of its
# export address table (so that an export by ordinal alone counts too).
# Reads "Ordinal Base N", then the name table's "[index] NAME" lines, where the
# ordinal is index + base. Stops with an error when objdump fails or the DLL
# has no export table.
function(tb_read_dll_exports objdump dll exports_var ordinals_var)
  tb_objdump_lines("${objdump}" -p "${dll}" lines)
  set(base "")
  set(section "")
  set(exports "")
  set(ordinals "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Ordinal Base[ \t]+([0-9]+)")
      set(base ${CMAKE_MATCH_1})
    elseif(line MATCHES "^Export Address Table")
      set(section addresses)
    elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(section names)
    elseif(line MATCHES "^[ \t]*$")
      set(section "")
    elseif(section STREQUAL "addresses" AND line MATCHES "^[ \t]*\\[ *([0-9]+)\\] ")
      math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
      list(APPEND ordinals ${ordinal})
    elseif(section STREQUAL "names" AND line MATCHES "^[ \t]*\\[ *([0-9]+)\\] ([A-Za-z_0-9@]+)[ \t]*$")
      math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
      list(APPEND exports "${CMAKE_MATCH_2}@${ordinal}")
    endif()
  endforeach()
  if(base STREQUAL "")
    message(FATAL_ERROR "${dll}: no export table found")
  endif()
  set(${exports_var} "${exports}" PARENT_SCOPE)
  set(${ordinals_var} "${ordinals}" PARENT_SCOPE)
endfunction()
