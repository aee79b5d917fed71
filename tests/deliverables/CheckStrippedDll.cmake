# Checks that one built deliverable is the small file a user installs and that
# its debug information lies beside it (cmake -P):
#  - the DLL is under 2 MB (2,000,000 bytes);
#  - it has no section whose name starts with ".debug", and keeps its unwind
#    tables (.eh_frame), which C++ exceptions inside it need;
#  - its debug link names <DLL>.debug, and objdump, following the link,
#    finds that very file beside the DLL with a matching checksum;
#  - the debug file holds the debug sections (.debug_info, .debug_abbrev,
#    .debug_line), none of them empty.
# -DOBJDUMP=<objdump> -DDLL=<path>
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/DllExports.cmake)

set(max_bytes 2000000)
set(required_debug_sections .debug_info .debug_abbrev .debug_line)

get_filename_component(file_name "${DLL}" NAME)
get_filename_component(folder "${DLL}" DIRECTORY)
set(debug_name "${file_name}.debug")
set(debug_file "${folder}/${debug_name}")
set(failures "")

# "objdump -h" as a list of "NAME=SIZE" (size in bytes).
function(tb_read_sections file out_var)
  tb_objdump_lines("${OBJDUMP}" -h "${file}" lines)
  set(sections "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*[0-9]+[ \t]+([^ \t]+)[ \t]+([0-9a-fA-F]+)[ \t]")
      math(EXPR size "0x${CMAKE_MATCH_2}")
      list(APPEND sections "${CMAKE_MATCH_1}=${size}")
    endif()
  endforeach()
  if(NOT sections)
    message(FATAL_ERROR "${file}: objdump -h lists no sections")
  endif()
  set(${out_var} "${sections}" PARENT_SCOPE)
endfunction()

file(SIZE "${DLL}" dll_bytes)
if(NOT dll_bytes LESS max_bytes)
  string(APPEND failures "\n  ${dll_bytes} bytes, not under ${max_bytes}")
endif()

tb_read_sections("${DLL}" dll_sections)
set(dll_section_names "")
foreach(entry IN LISTS dll_sections)
  string(REGEX REPLACE "=.*" "" name "${entry}")
  list(APPEND dll_section_names "${name}")
  if(name MATCHES "^\\.debug")
    string(APPEND failures "\n  carries the debug section ${name}")
  endif()
endforeach()
if(NOT ".eh_frame" IN_LIST dll_section_names)
  string(APPEND failures "\n  has no .eh_frame: exceptions could not unwind inside it")
endif()

# The link's own contents, and whether objdump follows it to the file beside
# the DLL: it reports "Found separate debug info file: <path>" only for a file
# whose checksum matches the one in the link.
execute_process(COMMAND "${OBJDUMP}" --dwarf=links "${DLL}"
  OUTPUT_VARIABLE links ERROR_VARIABLE links_errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} --dwarf=links ${DLL} failed (${rc}): ${links_errors}")
endif()
if(NOT links MATCHES "Separate debug info file: ([^\n]+)\n")
  string(APPEND failures "\n  has no debug link")
else()
  string(STRIP "${CMAKE_MATCH_1}" linked_name)
  if(NOT linked_name STREQUAL debug_name)
    string(APPEND failures "\n  its debug link names ${linked_name}, expected ${debug_name}")
  endif()
  if(NOT EXISTS "${debug_file}")
    string(APPEND failures "\n  its debug file ${debug_file} does not exist")
  elseif(NOT "${links}\n${links_errors}" MATCHES "Found separate debug info file: ([^\n]+)\n")
    # objdump's first warning says why (a checksum that does not match).
    string(REGEX MATCH "^[^\n]*" text "${links_errors}")
    string(APPEND failures "\n  objdump does not accept ${debug_file} as its debug file: ${text}")
  else()
    string(STRIP "${CMAKE_MATCH_1}" found)
    file(REAL_PATH "${found}" found_real)
    file(REAL_PATH "${debug_file}" expected_real)
    if(NOT found_real STREQUAL expected_real)
      string(APPEND failures "\n  its debug link leads to ${found}, not to ${debug_file}")
    endif()
  endif()
endif()

if(EXISTS "${debug_file}")
  tb_read_sections("${debug_file}" debug_sections)
  foreach(required IN LISTS required_debug_sections)
    set(size "")
    foreach(entry IN LISTS debug_sections)
      if(entry MATCHES "^([^=]+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL required)
        set(size ${CMAKE_MATCH_2})
      endif()
    endforeach()
    if(size STREQUAL "")
      string(APPEND failures "\n  ${debug_name} has no ${required}")
    elseif(size EQUAL 0)
      string(APPEND failures "\n  ${debug_name} has an empty ${required}")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "${DLL}:${failures}")
endif()
message(STATUS "${file_name}: ${dll_bytes} bytes, no debug sections; its debug information in ${debug_name} beside it")
