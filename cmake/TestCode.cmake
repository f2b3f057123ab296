# How the test programs' own code (cases, fixtures, the test-only modules)
# compiles, in every build. What the tests check is the deliverables' and
# the tools' code, which keeps the build's own flags.

# zd_test_code_flags(): the current folder's targets compile at -Og with
# line tables: a third less time than -O1 and half that of -O2 -g, still
# optimised enough for the fixtures' loops. The build's release flags are
# kept in zd_release_flags_c/_cxx for targets that want them back (the
# benchmarks).
macro(zd_test_code_flags)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    set(zd_release_flags_c "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
    set(zd_release_flags_cxx "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-Og -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Og -g1 -DNDEBUG")
  endif()
endmacro()

# zd_test_headers(<target>): a precompiled header for the program: gtest's
# header and the standard headers most case files include take two to three
# seconds of each case file's compile, so each program parses them once.
function(zd_test_headers target)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector> <cstring> <filesystem>
                                              <fstream> <cstdlib> <cstdint> <functional> <algorithm>)
endfunction()
