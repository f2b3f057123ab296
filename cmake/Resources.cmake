# Resource containers compiled at build time from resource texts.
#
#   zd_resource_container(<target> OUTPUT <file> SOURCE <text file>)
#
# Runs rescomp (tools/rescomp) on SOURCE and writes the container OUTPUT into
# ${CMAKE_BINARY_DIR}/bin (OUTPUT is a file name there, e.g. ZDHKSENU.DLL or
# ZDHK_UI.DLL.RSRC; an absolute OUTPUT is used as it is). A relative SOURCE is
# taken from the calling folder. The container is rebuilt when the source,
# a file it reads (FILE "..."), or the compiler changes.
#
# When <target> already exists, the container is built before it; otherwise
# <target> is made a new target (built by default) that builds the container.
include_guard(GLOBAL)

function(zd_resource_container target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT;SOURCE" "")
  if(NOT ARG_OUTPUT OR NOT ARG_SOURCE)
    message(FATAL_ERROR "zd_resource_container(${target}): OUTPUT and SOURCE are needed")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zd_resource_container(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(IS_ABSOLUTE "${ARG_OUTPUT}")
    set(output "${ARG_OUTPUT}")
  else()
    set(output "${CMAKE_BINARY_DIR}/bin/${ARG_OUTPUT}")
  endif()
  get_filename_component(source "${ARG_SOURCE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(leaf "${output}" NAME)
  string(MAKE_C_IDENTIFIER "${leaf}" leaf_id)
  set(depfile "${CMAKE_CURRENT_BINARY_DIR}/${leaf_id}.rsrc.d")

  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/bin"
    COMMAND rescomp --depfile "${depfile}" -o "${output}" "${source}"
    DEPENDS rescomp "${source}"
    DEPFILE "${depfile}"
    COMMENT "Compiling resource container ${leaf}"
    VERBATIM)

  if(TARGET ${target})
    set(builder "${target}_rsrc_${leaf_id}")
    add_custom_target(${builder} DEPENDS "${output}")
    add_dependencies(${target} ${builder})
  else()
    add_custom_target(${target} ALL DEPENDS "${output}")
  endif()
endfunction()
