# zd_platform_area(<area> [DEPENDS <area>...] [SOURCES <file>...]): the
# shared library zd<area> of the folder platform/<area>/, made of the
# folder's .cpp files (or the SOURCES given), linking the areas it DEPENDS
# on and through them the areas below those.
#
# Each area is a shared library, so that every deliverable in a process
# uses the one copy of its state. A library exports only what its headers
# mark PLATFORM_API or ZD_EXPORT; it must resolve every call at link time,
# so a call into an area it does not link fails to link. In the 64-bit
# build an include of a header of such an area fails the build too
# (cmake/CheckPlatformIncludes.cmake, run whenever a file of the folder
# changes). The 32-bit build builds a part of the same files and is checked
# by the 64-bit one.
function(zd_platform_area area)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;SOURCES")
  # Every area an area may use: itself, the ones it links and what they use.
  set(uses ${area})
  foreach(dep ${arg_DEPENDS})
    get_property(dep_uses GLOBAL PROPERTY ZD_PLATFORM_AREA_USES_${dep})
    if(NOT dep_uses)
      message(FATAL_ERROR "platform area ${area}: the area ${dep} it depends on is not defined before it")
    endif()
    list(APPEND uses ${dep_uses})
  endforeach()
  list(REMOVE_DUPLICATES uses)
  set_property(GLOBAL PROPERTY ZD_PLATFORM_AREA_USES_${area} ${uses})

  if(arg_SOURCES)
    set(sources ${arg_SOURCES})
  else()
    zd_glob(sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  set(target zd${area})
  add_library(${target} SHARED ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(dep ${arg_DEPENDS})
    target_link_libraries(${target} PUBLIC zd${dep})
  endforeach()
  target_link_libraries(${target} PRIVATE pthread)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # clang leaves the sanitizer runtime out of shared libraries, so the fuzz
  # build cannot ask for every symbol to be resolved at link time.
  if(NOT ZD_FUZZ)
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()

  if(NOT ZD_BITS32)
    zd_glob(files ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${area}.includes-checked)
    string(REPLACE ";" "," uses_arg "${uses}")
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DAREA=${area} -DUSES=${uses_arg} -DFOLDER=${CMAKE_CURRENT_SOURCE_DIR}
              -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckPlatformIncludes.cmake
      DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckPlatformIncludes.cmake
      COMMENT "Checking the includes of platform/${area}/"
      VERBATIM)
    # A source without a language: built before the library's objects.
    target_sources(${target} PRIVATE ${stamp})
  endif()
endfunction()
