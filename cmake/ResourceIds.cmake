# The id tables of the resource libraries (data/resources/*_ids.py, Python
# modules that the template writers of that folder import) turned into the
# C++ headers that the plug-in, the tools and the tests include:
#
#   zd_resource_ids(<table.py> <header name>)
#
# writes ${CMAKE_BINARY_DIR}/generated/resources/<header name>. A table line
# is a comment ("# ..."), an empty line or "NAME = number  # comment"; each
# NAME becomes a #define. The header is written at configure time and again
# whenever the table changes (the table is a configure dependency), and only
# when its text changes, so that an untouched table rebuilds nothing.
include_guard(GLOBAL)

set(ZD_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

function(zd_resource_ids table header)
  get_filename_component(table "${table}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${table}")
  file(READ "${table}" body)
  # One list item a line; a semicolon in a comment must not split it.
  string(REPLACE ";" "," body "${body}")
  string(REPLACE "\n" ";" lines "${body}")
  set(out "// Written by the build from ${shown}: change the ids there.\n#pragma once\n")
  set(names "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^#(.*)$")
      string(APPEND out "//${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^[ \t]*$")
      string(APPEND out "\n")
    elseif(line MATCHES "^([A-Z][A-Z0-9_]*) = (0x[0-9A-Fa-f]+|[0-9]+)[ \t]*(#(.*))?$")
      set(name "${CMAKE_MATCH_1}")
      set(value "${CMAKE_MATCH_2}")
      set(comment "${CMAKE_MATCH_4}")
      if(name IN_LIST names)
        message(FATAL_ERROR "${shown}:${number}: ${name} is named twice")
      endif()
      list(APPEND names "${name}")
      if(comment)
        string(APPEND out "#define ${name} ${value}  //${comment}\n")
      else()
        string(APPEND out "#define ${name} ${value}\n")
      endif()
    else()
      message(FATAL_ERROR "${shown}:${number}: not a comment nor \"NAME = number\": ${line}")
    endif()
  endforeach()
  set(path "${ZD_GENERATED_DIR}/resources/${header}")
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL out)
    file(WRITE "${path}" "${out}")
  endif()
endfunction()

# The tables: the dialog library's template and control ids, the string
# library's string ids. Whatever includes them links zdresource_ids.
zd_resource_ids(data/resources/dialog_ids.py dialog_ids.h)
zd_resource_ids(data/resources/string_ids.py string_ids.h)
add_library(zdresource_ids INTERFACE)
target_include_directories(zdresource_ids INTERFACE ${ZD_GENERATED_DIR})
