# Checks one built deliverable (cmake -P):
#  - its file name is exactly the target's name plus ".dll";
#  - it imports only Windows system DLLs;
#  - it exports exactly the names and ordinals of the .def file.
# -DOBJDUMP=<objdump> -DDEF=<.def file> -DDLL=<path> -DNAME=<expected file name>
cmake_minimum_required(VERSION 3.25)

set(allowed_imports
  kernel32.dll user32.dll advapi32.dll gdi32.dll ole32.dll oleaut32.dll
  shell32.dll shlwapi.dll shfolder.dll comctl32.dll comdlg32.dll version.dll
  winmm.dll ws2_32.dll msvcrt.dll ntdll.dll)

set(failures "")

get_filename_component(file_name "${DLL}" NAME)
if(NOT file_name STREQUAL NAME)
  string(APPEND failures "\n  file name is ${file_name}, expected ${NAME}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/DllExports.cmake)
tb_objdump_lines("${OBJDUMP}" -p "${DLL}" lines)

# Imports.
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" dll_name)
    string(TOLOWER "${dll_name}" dll_lower)
    list(APPEND imports "${dll_lower}")
    if(NOT dll_lower IN_LIST allowed_imports)
      string(APPEND failures "\n  imports ${dll_name}, which is not a Windows system DLL")
    endif()
  endif()
endforeach()
if(NOT imports)
  string(APPEND failures "\n  no import table found")
endif()

# Exports, as NAME@ORDINAL.
tb_read_dll_exports("${OBJDUMP}" "${DLL}" exports ordinals)

# The .def's "NAME @ORDINAL" lines.
file(STRINGS "${DEF}" def_lines)
set(expected "")
foreach(line IN LISTS def_lines)
  if(line MATCHES "^[ \t]*([A-Za-z_0-9]+)[ \t]+@([0-9]+)")
    list(APPEND expected "${CMAKE_MATCH_1}@${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT expected)
  message(FATAL_ERROR "no exports found in ${DEF}")
endif()

list(SORT exports)
list(SORT expected)
if(NOT exports STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exports})
  set(extra ${exports})
  list(REMOVE_ITEM extra ${expected})
  string(APPEND failures "\n  exports differ from ${DEF}: missing [${missing}], unexpected [${extra}]")
endif()

if(failures)
  message(FATAL_ERROR "${DLL}:${failures}")
endif()
list(LENGTH exports count)
message(STATUS "${file_name}: ${count} exports as in the .def; imports: ${imports}")
