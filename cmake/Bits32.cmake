# The 32-bit deliverables: ZDDMN084 (the monitor for 32-bit spoolers) and
# the loader service ZDHKLDCS (a 32-bit program, with the density-sensor
# library it loads) are the same sources built with -m32 (g++-multilib) in
# a build folder of their own, bits32/, which takes only what they need
# (cmake/Bits32Build.cmake). The package folder takes them from there.
# A fuzz build of its own has no 32-bit part; the AddressSanitizer build
# (with or without the fuzz targets) takes the plain 32-bit programs into its
# package but runs their tests only in the plain build, where the 32-bit
# test programs' cases join this build's ctest as "bits32.*".
include(ExternalProject)
if(ZD_FUZZ AND NOT ZD_SANITIZE)
  set(ZD_BITS32_DIR "" CACHE INTERNAL "")
  return()
endif()
# The sanitizer build packages the plain 32-bit programs: given the folder
# of a plain build's 32-bit part (ZD_BITS32_FROM), it takes them from there
# instead of compiling them once more.
set(ZD_BITS32_FROM "" CACHE PATH "A built 32-bit folder (bits32/ of a plain build) to take the 32-bit programs from")
if(ZD_SANITIZE AND ZD_BITS32_FROM)
  set(ZD_BITS32_DIR ${ZD_BITS32_FROM} CACHE INTERNAL "")
  set(zd_bits32_files ${ZD_BITS32_DIR}/bin/ZDDMN084.so ${ZD_BITS32_DIR}/bin/ZDHKLDCS ${ZD_BITS32_DIR}/bin/ZDHKLDCS.so)
  # (md5sum fails the build when one of them is missing.)
  add_custom_target(bits32
    COMMAND ${CMAKE_COMMAND} -E md5sum ${zd_bits32_files}
    COMMENT "Taking the 32-bit programs from ${ZD_BITS32_DIR}" VERBATIM)
  return()
endif()
set(ZD_BITS32_DIR ${CMAKE_BINARY_DIR}/bits32 CACHE INTERNAL "")
if(ZD_SANITIZE OR NOT ZD_TESTS)
  set(zd_bits32_tests OFF)
else()
  set(zd_bits32_tests ON)
endif()
# 64-bit file offsets and inode numbers: without them stat() fails with
# EOVERFLOW on file systems whose inode numbers do not fit 32 bits.
set(zd_bits32_flags "-m32 -D_FILE_OFFSET_BITS=64")
ExternalProject_Add(bits32
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${ZD_BITS32_DIR}
  CMAKE_ARGS -DZD_BITS32=ON -DZD_TESTS=${zd_bits32_tests} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
             "-DCMAKE_C_FLAGS=${zd_bits32_flags}" "-DCMAKE_CXX_FLAGS=${zd_bits32_flags}"
             -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
             -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
             -DZD_PACKAGE_DIR=${CMAKE_BINARY_DIR}/package -DZD_MAIN_BIN_DIR=${CMAKE_BINARY_DIR}/bin
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${ZD_BITS32_DIR}/bin/ZDDMN084.so ${ZD_BITS32_DIR}/bin/ZDHKLDCS ${ZD_BITS32_DIR}/bin/ZDHKLDCS.so)
if(zd_bits32_tests)
  # Read when ctest runs; the file is there once the 32-bit build has run.
  file(WRITE ${CMAKE_BINARY_DIR}/bits32_tests_include.cmake
       "if(EXISTS \"${ZD_BITS32_DIR}/bits32_tests.cmake\")\n"
       "  include(\"${ZD_BITS32_DIR}/bits32_tests.cmake\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/bits32_tests_include.cmake)
endif()
