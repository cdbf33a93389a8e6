# Under AddressSanitizer no thread of an outside library may be ending while
# the leak checker stops the process at exit (the checker crashes then):
# Mesa's software renderer draws in the calling thread and keeps no
# shader-cache thread, and VTK runs its parallel loops in the calling thread.
# Every test binary gets this environment in that build; scripts/test sets
# the same for the other tests.
set(STATION_SANITIZER_THREADLESS_ENVIRONMENT
  LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true VTK_SMP_BACKEND_IN_USE=Sequential)

# The precompiled header every test binary shares: the test framework and the
# standard headers most tests include. Its host is an executable like the test
# binaries, so that it is compiled with the same options (-fPIE, sanitizers).
function(_station_test_pch_target)
  if(TARGET station_test_pch)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/station_test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Host of the test binaries' precompiled header.\n")
  add_executable(station_test_pch EXCLUDE_FROM_ALL ${source})
  set_target_properties(station_test_pch PROPERTIES UNITY_BUILD OFF)
  _station_test_launcher(station_test_pch)
  target_link_libraries(station_test_pch PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(station_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <random> <set> <sstream>
    <string> <thread> <vector>)
endfunction()

# The compiler launcher, the debug information and the optimisation of a test
# binary (and of the host of their precompiled header, which must be compiled
# alike).
function(_station_test_launcher target)
  if(STATION_TEST_COMPILER_LAUNCHER)
    set_target_properties(${target} PROPERTIES
      C_COMPILER_LAUNCHER "${STATION_TEST_COMPILER_LAUNCHER}" CXX_COMPILER_LAUNCHER "${STATION_TEST_COMPILER_LAUNCHER}")
  endif()
  if(STATION_TEST_LINE_TABLES)
    # After the build type's -g, so the last level given holds.
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  endif()
  if(STATION_TEST_OPTIMIZATION)
    # After the build type's -O2, so this level holds; Debug keeps its -O0.
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${STATION_TEST_OPTIMIZATION}>)
  endif()
endfunction()

# Test binaries are named <folder>[_<word>]_tests in lower case: <folder> is the path of the folder whose CMake file declares the binary, without engines/, Modules/ and a last tests/, '/' and '-' as '_'; a folder's further binaries add a <word> for what sets them apart.
# station_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENVIRONMENT <VAR=value...>]
#                  [ENVIRONMENT_MODIFICATION <VAR=op:value...>] [PROPERTIES <test properties...>])
# One GoogleTest binary per library or package group; tests are listed when CTest runs.
function(station_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT;ENVIRONMENT_MODIFICATION;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} platform_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  _station_test_launcher(${name})
  if(STATION_TEST_PCH)
    _station_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM station_test_pch)
    # The shared header is C++: C sources of a test binary compile without it.
    foreach(source ${ARG_SOURCES})
      if(source MATCHES "\\.c$")
        set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
  target_compile_definitions(${name} PRIVATE
    STATION_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    STATION_BINARY_DIR="${CMAKE_BINARY_DIR}"
    STATION_SHARED_DATA_DIR="${STATION_SHARED_DATA_DIR}")
  # Sanitizers slow a test down up to fifteen times; ThreadSanitizer slows the
  # heaviest face road tests about seventy times.
  if(SANITIZE STREQUAL "thread")
    set(timeout 3600)
  elseif(SANITIZE)
    set(timeout 1500)
  else()
    set(timeout 300)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${timeout} ${ARG_PROPERTIES})
  # Under ThreadSanitizer the outside libraries' suppressions are added to the
  # caller's options; child processes of the test inherit them.
  set(modifications ${ARG_ENVIRONMENT_MODIFICATION})
  # The leak checker's threadless environment (see above).
  if(SANITIZE AND NOT SANITIZE STREQUAL "thread")
    list(APPEND ARG_ENVIRONMENT ${STATION_SANITIZER_THREADLESS_ENVIRONMENT})
  endif()
  if(SANITIZE STREQUAL "thread")
    list(APPEND modifications
      "TSAN_OPTIONS=string_append::suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-suppressions.txt")
  endif()
  _station_test_environment(${name} "${ARG_ENVIRONMENT}" "${modifications}")
endfunction()

# The discovered tests' PROPERTIES keep only the first value of a list (the
# others become property names of their own), so a test binary's environment
# is set by a file of its own that CTest reads after the binary's test list.
function(_station_test_environment name environment modifications)
  set(properties "")
  if(environment)
    string(APPEND properties " ENVIRONMENT [==[${environment}]==]")
  endif()
  if(modifications)
    string(APPEND properties " ENVIRONMENT_MODIFICATION [==[${modifications}]==]")
  endif()
  if(NOT properties)
    return()
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(CONFIGURE OUTPUT "${file}" @ONLY CONTENT
    "foreach(test IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${test}\" PROPERTIES${properties})\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# station_host_sanitizer_environment(<out-var> [<options-out-var>])
# An interpreter or JVM that loads our sanitized libraries needs the sanitizer
# runtime (and the C++ runtime it intercepts) loaded first: the environment for
# such tests (ENVIRONMENT), empty without sanitizers. The sanitizer options
# such a host needs come in <options-out-var>, for ENVIRONMENT_MODIFICATION:
# they are added to the caller's options (a log_path, suppressions), not put
# in their place (the leading ":" separates them from the caller's).
function(station_host_sanitizer_environment out)
  set(environment "")
  set(modification "")
  if(SANITIZE)
    if(SANITIZE STREQUAL "thread")
      set(runtime libtsan.so)
      set(modification "TSAN_OPTIONS=string_append::halt_on_error=1")
    else()
      set(runtime libasan.so)
      set(modification "ASAN_OPTIONS=string_append::handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:halt_on_error=1")
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
      OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
      OUTPUT_VARIABLE stdcxx_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND environment "LD_PRELOAD=${runtime_path} ${stdcxx_path}")
  endif()
  set(${out} "${environment}" PARENT_SCOPE)
  if(ARGC GREATER 1)
    set(${ARGV1} "${modification}" PARENT_SCOPE)
  endif()
endfunction()
