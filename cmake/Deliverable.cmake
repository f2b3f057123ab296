# A deliverable exports only its entry points, as a module-definition file
# would on the target platform: everything is hidden by default and a linker
# version script lists the exports. Without this, two plug-ins loaded into one
# process would bind their same-named internal symbols to one another.
function(zd_export_list target exports_file)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    PREFIX ""
    LINK_DEPENDS ${exports_file})
  target_link_options(${target} PRIVATE "-Wl,--version-script=${exports_file}" "-Wl,-Bsymbolic")
  # clang leaves the sanitizer runtime out of shared libraries, so the
  # fuzz build cannot ask for every symbol to be resolved at link time.
  if(NOT ZD_FUZZ)
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
endfunction()

# Sources of a folder, picked up as files are added.
macro(zd_glob var)
  file(GLOB ${var} CONFIGURE_DEPENDS ${ARGN})
endmacro()
