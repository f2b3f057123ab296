# cmake -DROOT=<source root> [-DFOLDER=<top-level folder>] [-DSTAMP=<file>]
#       -P CheckFolderIncludes.cmake
#
# Fails when a file of FOLDER (every folder cmake/IncludeRules.cmake names,
# when FOLDER is not given) includes a header of a top-level folder of ROOT
# that its rule does not allow, or names a header by a path that climbs out
# of the tree's root ("../"). An include is a header of the tree when its
# path starts with a top-level folder of ROOT; other headers (the system's,
# the libraries', generated ones) are not checked. On success it writes
# STAMP, so that the build runs the check again only when a file changes.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/IncludeRules.cmake)

if(DEFINED FOLDER AND NOT FOLDER STREQUAL "")
  set(folders ${FOLDER})
else()
  set(folders ${ZD_INCLUDE_RULE_FOLDERS})
endif()

# allowed(<result> <header> <entries...>): whether header lies below one of
# the entries (a folder or a path below one) or is the entry itself.
function(zd_include_allowed result header)
  foreach(entry ${ARGN})
    string(LENGTH "${entry}/" length)
    string(SUBSTRING "${header}" 0 ${length} start)
    if(header STREQUAL entry OR start STREQUAL "${entry}/")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

set(faults "")
foreach(folder ${folders})
  if(NOT DEFINED ZD_INCLUDE_RULE_${folder} AND NOT folder IN_LIST ZD_INCLUDE_RULE_FOLDERS)
    message(FATAL_ERROR "cmake/IncludeRules.cmake has no rule for the folder ${folder}/")
  endif()
  set(rule ${ZD_INCLUDE_RULE_${folder}})
  string(REPLACE ";" "/, " rule_text "${folder};${rule}")
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp ${ROOT}/${folder}/*.c
                          ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.inc)
  foreach(file ${files})
    file(RELATIVE_PATH where ${ROOT} ${file})
    set(allowed ${folder} ${rule})
    foreach(exception ${ZD_INCLUDE_EXCEPTIONS})
      string(REPLACE ":" ";" parts "${exception}")
      list(GET parts 0 exception_file)
      if(exception_file STREQUAL where)
        list(GET parts 1 extra)
        string(REPLACE "," ";" extra "${extra}")
        list(APPEND allowed ${extra})
      endif()
    endforeach()
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
      if(header MATCHES "(^|/)\\.\\.(/|$)")
        string(APPEND faults "  ${where}: ${header}: a header is named from the tree's root, not with ../\n")
        continue()
      endif()
      if(NOT header MATCHES "^([A-Za-z0-9_.-]+)/")
        continue()
      endif()
      set(top ${CMAKE_MATCH_1})
      if(NOT IS_DIRECTORY ${ROOT}/${top})
        continue()
      endif()
      zd_include_allowed(ok "${header}" ${allowed})
      if(NOT ok)
        string(APPEND faults "  ${where}: ${header}: ${folder}/ may include only ${rule_text}/\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes across the folders' boundaries (cmake/IncludeRules.cmake):\n${faults}")
endif()
if(DEFINED STAMP AND NOT STAMP STREQUAL "")
  file(TOUCH ${STAMP})
endif()
