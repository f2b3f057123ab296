# zd_folder_include_checks(): the build runs cmake/CheckFolderIncludes.cmake
# over each top-level folder cmake/IncludeRules.cmake names, again whenever
# a file of the folder or the rules change, and fails on an include across a
# folder's boundary. The 32-bit build builds a part of the same files and is
# checked by the 64-bit one.
function(zd_folder_include_checks)
  include(${PROJECT_SOURCE_DIR}/cmake/IncludeRules.cmake)
  set(stamps "")
  foreach(folder ${ZD_INCLUDE_RULE_FOLDERS})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
      continue()
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.hpp ${PROJECT_SOURCE_DIR}/${folder}/*.c
         ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.inc)
    set(stamp ${CMAKE_BINARY_DIR}/include-checks/${folder}.includes-checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDER=${folder} -DSTAMP=${stamp}
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckFolderIncludes.cmake
      DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckFolderIncludes.cmake ${PROJECT_SOURCE_DIR}/cmake/IncludeRules.cmake
      COMMENT "Checking the includes of ${folder}/"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/include-checks)
  add_custom_target(zd_folder_includes ALL DEPENDS ${stamps})
endfunction()
