# The 32-bit build: the language monitor ZDDMN084 and the density-sensor
# loader service ZDHKLDCS with the density-sensor library it loads, on the
# platform areas they use (no graphics engine; of the window manager only
# the hidden windows, see platform/CMakeLists.txt), and their tests. The
# 64-bit build configures this one (cmake/Bits32.cmake) with -m32 in the
# compiler flags.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "the 32-bit build needs -m32 in CMAKE_CXX_FLAGS and CMAKE_C_FLAGS (g++-multilib)")
endif()

add_subdirectory(platform)
add_subdirectory(langmon)
add_subdirectory(dcsloader)
add_subdirectory(outside)

if(NOT ZD_TESTS)
  return()
endif()
include(${PROJECT_SOURCE_DIR}/cmake/TestCode.cmake)
zd_test_code_flags()

# GoogleTest has no 32-bit package here: built from its sources.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its sources are not the project's: their warnings do not fail the build.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
include(GoogleTest)
enable_testing()

# The fixtures the two test programs use: a fresh machine and the sample
# machine installed from the 64-bit build's package folder.
add_library(zdmachine_setup STATIC ${PROJECT_SOURCE_DIR}/tools/zdmachine/machine_setup.cpp
                                   ${PROJECT_SOURCE_DIR}/tools/common/error_meanings.cpp)
target_link_libraries(zdmachine_setup PUBLIC zdspooler)
add_library(zdtest_support STATIC ${PROJECT_SOURCE_DIR}/tests/support/fresh_machine.cpp
                                  ${PROJECT_SOURCE_DIR}/tests/support/sample_machine.cpp
                                  ${PROJECT_SOURCE_DIR}/tests/support/test_printer.cpp)
target_link_libraries(zdtest_support PUBLIC zdservice zdmachine_setup gtest)
target_include_directories(zdtest_support PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(zdtest_support PRIVATE ZD_PACKAGE_DIR="${ZD_PACKAGE_DIR}" ZD_BIN_DIR="${ZD_MAIN_BIN_DIR}")

# The 32-bit test programs run two ways, so that neither can break unseen:
# natively where the kernel runs 32-bit programs (a probe program tells),
# and through qemu-i386 in any case. A way this machine cannot take is one
# skipped test that says why.
file(WRITE ${CMAKE_BINARY_DIR}/probe32.c "int main(void) { return 0; }\n")
try_run(ZD_PROBE32_RUNS ZD_PROBE32_COMPILES ${CMAKE_BINARY_DIR}/probe32 SOURCES ${CMAKE_BINARY_DIR}/probe32.c)
if(ZD_PROBE32_RUNS EQUAL 0)
  set(ZD_NATIVE32 ON)
else()
  set(ZD_NATIVE32 OFF)
  message(STATUS "this kernel runs no 32-bit programs: the 32-bit tests run through qemu-i386 only")
endif()
find_program(ZD_QEMU_I386 qemu-i386)
if(NOT ZD_QEMU_I386)
  message(WARNING "qemu-i386 (Debian's qemu-user) is missing: the 32-bit tests do not run through it")
endif()

# A test that only says why a way of running the 32-bit tests is not taken:
# ctest counts it as skipped and shows the reason in its output.
function(zd_skipped_road32 name reason)
  set(file ${CMAKE_BINARY_DIR}/${name}_skipped.cmake)
  file(WRITE ${file}
       "add_test([==[${name}]==] \"${CMAKE_COMMAND}\" -E echo [==[skipped: ${reason}]==])\n"
       "set_tests_properties([==[${name}]==] PROPERTIES SKIP_REGULAR_EXPRESSION \"^skipped: \")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
if(NOT ZD_NATIVE32)
  zd_skipped_road32(bits32.native "this kernel runs no 32-bit programs; the 32-bit tests ran through qemu-i386 only")
endif()
if(NOT ZD_QEMU_I386)
  zd_skipped_road32(bits32.qemu "qemu-i386 is missing (install Debian's qemu-user); the 32-bit tests did not run "
                                "through it")
endif()

# zd_test_program32(<name> <test folder> <library> <tests left to the native
# way> [excluded source...]): the 64-bit test program of the folder built
# 32-bit; its cases are named "bits32.native." and "bits32.qemu." and the
# case name. The tests left to the native way are a gtest filter of the
# cases qemu-i386 does not run. The cases zd_serial_tests32 names (a gtest
# filter) wait on outside peers with real time limits: ctest runs them alone.
function(zd_test_program32 name folder library nativeOnly)
  zd_glob(sources ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  foreach(excluded ${ARGN})
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/tests/${folder}/${excluded})
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${library} zdtest_support gtest gtest_main)
  zd_test_headers(${name})
  target_compile_definitions(${name} PRIVATE ZD_BIN_DIR="${ZD_MAIN_BIN_DIR}" ZD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             ZD_PACKAGE_DIR="${ZD_PACKAGE_DIR}")
  # The serial cases and the others, each as a filter of its own.
  set(serial "")
  set(others "*")
  if(zd_serial_tests32)
    set(serial "${zd_serial_tests32}")
    set(others "-${zd_serial_tests32}")
  endif()
  if(ZD_NATIVE32)
    gtest_discover_tests(${name} TEST_PREFIX "bits32.native." TEST_FILTER "${others}" DISCOVERY_MODE PRE_TEST
                         DISCOVERY_TIMEOUT 60)
    if(serial)
      gtest_discover_tests(${name} TEST_PREFIX "bits32.native." TEST_FILTER "${serial}" DISCOVERY_MODE PRE_TEST
                           DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL TRUE)
    endif()
  endif()
  if(ZD_QEMU_I386)
    # gtest_discover_tests takes the emulator the target has when it is
    # called: the cases are found and run through qemu-i386 from here on.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${ZD_QEMU_I386})
    if(nativeOnly)
      if(others STREQUAL "*")
        set(others "-${nativeOnly}")
      else()
        set(others "${others}:${nativeOnly}")
      endif()
      if(serial)
        set(serial "${serial}-${nativeOnly}")
      endif()
    endif()
    gtest_discover_tests(${name} TEST_PREFIX "bits32.qemu." TEST_FILTER "${others}" DISCOVERY_MODE PRE_TEST
                         DISCOVERY_TIMEOUT 60)
    if(serial)
      gtest_discover_tests(${name} TEST_PREFIX "bits32.qemu." TEST_FILTER "${serial}" DISCOVERY_MODE PRE_TEST
                           DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL TRUE)
    endif()
  endif()
endfunction()

# The monitor's road tests print through the spooler of the 64-bit build
# (its package names ZDDMN085), so the 32-bit program leaves them out.
# The SNMP tests install the 32-bit network-port helper and SNMP client
# library into the driver folder and ask Debian's snmpd, as the 64-bit
# program does.
set(zd_serial_tests32 "SnmpAgent.*")
zd_test_program32(langmon_tests32 langmon langmon_core "" monitor_road_test.cpp)
add_dependencies(langmon_tests32 ZDDMN084 zdstatusmon zdhcwnxt zdhcwnxs)
target_compile_definitions(langmon_tests32 PRIVATE ZD_NETWORK_HELPER_FILE="$<TARGET_FILE:zdhcwnxt>"
                                                   ZD_SNMP_LIBRARY_FILE="$<TARGET_FILE:zdhcwnxs>")
unset(zd_serial_tests32)
zd_test_program32(dcsloader_tests32 dcsloader dcsloader_core "")
target_compile_definitions(dcsloader_tests32 PRIVATE ZD_SENSOR_LIBRARY_FILE="$<TARGET_FILE:zdhkldcs_dll>")
add_dependencies(dcsloader_tests32 ZDHKLDCS zdhkldcs_dll)

# The 64-bit build's ctest runs these cases too: it includes this file.
get_property(ZD_TEST_INCLUDES DIRECTORY PROPERTY TEST_INCLUDE_FILES)
set(ZD_TESTS_FILE "")
foreach(include ${ZD_TEST_INCLUDES})
  string(APPEND ZD_TESTS_FILE "include(\"${include}\")\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/bits32_tests.cmake "${ZD_TESTS_FILE}")
