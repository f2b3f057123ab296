# cmake -DCHECK=<cmake/CheckFolderIncludes.cmake> -DFIXTURE=<fixture tree>
#       -DROOT=<source root> -P include_check_test.cmake
#
# The include check over the fixture tree: each folder's case gives the
# faults the check must name (file, header and the folder's rule), and no
# others; a folder without faults must pass. Then the check over the real
# tree must pass.
cmake_minimum_required(VERSION 3.25)

# <folder>|<fault>|<fault>...: no fault means the folder passes.
set(cases
  "render|render/band_road.cpp: ui/controls/sheet_context.h: render/ may include only render/, settings/, platform/, interfaces/"
  "ui"
  "platform"
  "outside|outside/jbiglib/jbiglib.cpp: render/jbig_abi.h: outside/ may include only outside/, platform/, interfaces/|outside/jbiglib/jbiglib.cpp: ../../interfaces/jbig_abi.h: a header is named from the tree's root"
  "interfaces|interfaces/color_module_abi.h: platform/gdi/dc.h: interfaces/ may include only interfaces/, platform/base/, platform/gdi/types.h/"
  "settings|settings/model_caps.h: ui/controls/sheet_context.h: settings/ may include only settings/, platform/, interfaces/"
  "tools|tools/zdjob/main.cpp: render/band_road.h: tools/ may include only tools/, platform/, interfaces/")

set(failures "")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(POP_FRONT parts folder)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -DFOLDER=${folder} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  list(LENGTH parts expected)
  # Each fault is a line "<file>: <header>: <why>".
  string(REGEX MATCHALL "\n +[^ \n]+: [^ \n]+: [^\n]+" named "${output}")
  list(LENGTH named count)
  if(expected EQUAL 0)
    if(NOT status EQUAL 0)
      string(APPEND failures "${folder}/: the check failed on allowed includes:\n${output}\n")
    endif()
    continue()
  endif()
  if(status EQUAL 0)
    string(APPEND failures "${folder}/: the check passed an include across the boundary\n")
    continue()
  endif()
  if(NOT count EQUAL expected)
    string(APPEND failures "${folder}/: ${count} faults named, ${expected} expected:\n${output}\n")
  endif()
  foreach(fault ${parts})
    string(FIND "${output}" "${fault}" at)
    if(at EQUAL -1)
      string(APPEND failures "${folder}/: the message does not name \"${fault}\":\n${output}\n")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CHECK}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  string(APPEND failures "the source tree breaks its own rules:\n${output}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
