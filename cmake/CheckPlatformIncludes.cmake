# cmake -DAREA=<area> -DUSES=<area>,<area>... -DFOLDER=<folder> -DROOT=<source root>
#       -DSTAMP=<file> -P CheckPlatformIncludes.cmake
#
# Fails when a file of the platform area's folder includes a header of an
# area its library does not link (USES: the area itself and every area below
# it), or a header of platform/ outside the area folders. On success it
# writes STAMP, so that the build runs the check again only when a file of
# the folder changes.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" uses "${USES}")
file(GLOB files ${FOLDER}/*.h ${FOLDER}/*.cpp)
set(faults "")
foreach(file ${files})
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
    file(RELATIVE_PATH where ${ROOT} ${file})
    if(header MATCHES "^platform/([a-z0-9_]+)/[^/]+$")
      set(used ${CMAKE_MATCH_1})
      if(NOT used IN_LIST uses)
        string(APPEND faults "  ${where}: ${header}: the ${AREA} library does not link ${used}\n")
      endif()
    else()
      string(APPEND faults "  ${where}: ${header}: not a header of an area folder\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "platform/${AREA}/ may include only the areas it links (${USES}):\n${faults}")
endif()
file(TOUCH ${STAMP})
