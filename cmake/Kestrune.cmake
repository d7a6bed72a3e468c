# kestrune_library(NAME [DEPS lib...] [PRIVATE_DEPS lib...])
# The static library of the current top-level folder, built from every .cpp in it. The project
# root is the include root, so headers are included as "folder/Header.h". DEPS and PRIVATE_DEPS
# declare the libraries it may use; each library records its folder and those declarations, from
# which the layering check learns the graph it holds every include to.
function(kestrune_library NAME)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "${NAME}: a library folder without sources")
  endif()
  add_library(${NAME} STATIC ${sources})
  target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${NAME} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(deps ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  list(JOIN deps "," deps)
  set_property(GLOBAL APPEND PROPERTY KESTRUNE_LIBRARIES "${NAME}=${folder}=${deps}")
endfunction()

set(KESTRUNE_TEST_UNITY_BATCH 8 CACHE STRING "Test sources of one binary compiled as one unit")
# Line tables are all a failing test's backtrace needs, and full debug information and -O2 cost
# about twice the compile time of a test source; an optimised build compiles its tests at -O1.
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
  set(kestrune_test_options_default -O1 -g1)
else()
  set(kestrune_test_options_default -g1)
endif()
set(KESTRUNE_TEST_COMPILE_OPTIONS "${kestrune_test_options_default}" CACHE STRING
    "Compile options of the test binaries' own sources (empty: the build type's)")
# The headers every test binary precompiles (kestrune_test_binary).
set(KESTRUNE_TEST_PRECOMPILED_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstdlib> <filesystem>
  <fstream> <functional> <memory> <mutex> <optional> <string> <thread> <vector>)

# kestrune_test_binary(NAME DIR DEPS lib... LABELS label... [ENVIRONMENT VAR=VALUE...])
# One GoogleTest binary per folder of tests/, from every .cpp in it. Each test runs as its own
# CTest entry with the labels (and environment) given.
function(kestrune_test_binary NAME DIR)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${NAME} ${sources})
  target_link_libraries(${NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # GoogleTest's headers and the standard library's most used ones are parsed once per binary,
  # not once per source file; making the header costs about one source's compile, so a binary of
  # a few sources goes without.
  list(LENGTH sources source_count)
  if(source_count GREATER 3)
    target_precompile_headers(${NAME} PRIVATE ${KESTRUNE_TEST_PRECOMPILED_HEADERS})
    # With the standard headers precompiled, GCC 12 inlines differently and reports its own
    # std::string code in a test as reading or writing out of bounds (a known false report of
    # that compiler); the libraries keep these warnings.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${NAME} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
                                             -Wno-restrict)
    endif()
  endif()
  # The test code is most of what the project compiles: its sources are compiled a few at a time
  # as one unit (each folder's sources must therefore not define the same file-local names), and
  # with the options of KESTRUNE_TEST_COMPILE_OPTIONS. The libraries under test keep the build's own.
  set_target_properties(${NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KESTRUNE_TEST_UNITY_BATCH})
  target_compile_options(${NAME} PRIVATE ${KESTRUNE_TEST_COMPILE_OPTIONS})
  target_compile_definitions(${NAME} PRIVATE
    KESTRUNE_SHARED_DIR="${KESTRUNE_SHARED_DIR}"
    KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    KESTRUNE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_ENVIRONMENT)
    gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300 ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
  endif()
endfunction()

# kestrune_thread_tests(BINARY FILTER)
# The tests of BINARY that FILTER (a GoogleTest filter) selects run threads against shared
# objects. Every build runs them once with the rest of BINARY's tests; a ThreadSanitizer build
# registers them once more, as entries named "threads:<test>" and labelled `threads`, and its
# pass runs only those (`ctest -L threads`). Other builds register nothing here, so no test runs
# twice in the plain and AddressSanitizer passes.
function(kestrune_thread_tests BINARY FILTER)
  if(NOT TARGET ${BINARY} OR NOT KESTRUNE_SANITIZE MATCHES "(^|,)thread(,|$)")
    return()
  endif()
  kestrune_thread_test_binary(${BINARY})
  gtest_discover_tests(${BINARY}
    TEST_PREFIX "threads:"
    TEST_FILTER "${FILTER}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS threads TIMEOUT 300)
endfunction()

# kestrune_thread_test_binary(BINARY)
# BINARY holds tests labelled `threads`: the target thread_tests builds it (and what its tests
# run), which is all that the ThreadSanitizer pass builds.
function(kestrune_thread_test_binary BINARY)
  if(NOT TARGET thread_tests)
    add_custom_target(thread_tests)
  endif()
  add_dependencies(thread_tests ${BINARY})
endfunction()

# kestrune_fuzz_target(NAME SOURCE TESTS test_binary DEPS lib... [MAX_LEN bytes])
# A fuzz target: SOURCE defines its entry with KESTRUNE_FUZZ_TARGET (tests/support/FuzzTarget.h)
# and keeps beside it a folder NAME/ with corpus/ (a few small seeds, committed) and, once
# something was found, regressions/ (the inputs that failed). Every build compiles SOURCE into
# the library's GoogleTest binary TESTS, where the entry replays both folders as the test
# FuzzReplay.<entry>. A clang build with KESTRUNE_FUZZ also links SOURCE against DEPS and
# libFuzzer as fuzz/NAME_fuzz of the build tree and lists it in fuzz/targets.txt (name, data
# folder, longest input; tab-separated), which tools/fuzz.sh runs.
function(kestrune_fuzz_target NAME SOURCE)
  cmake_parse_arguments(ARG "" "TESTS;MAX_LEN" "DEPS" ${ARGN})
  get_filename_component(source "${SOURCE}" ABSOLUTE)
  get_filename_component(folder "${source}" DIRECTORY)
  set(data "${folder}/${NAME}")
  if(NOT IS_DIRECTORY "${data}/corpus")
    message(FATAL_ERROR "fuzz target ${NAME}: no seed corpus in ${data}/corpus")
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS KESTRUNE_FUZZ_DATA="${data}")
  if(TARGET ${ARG_TESTS})
    target_sources(${ARG_TESTS} PRIVATE ${source})
  endif()
  if(KESTRUNE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${NAME}_fuzz ${source})
    target_link_libraries(${NAME}_fuzz PRIVATE ${ARG_DEPS})
    target_compile_definitions(${NAME}_fuzz PRIVATE KESTRUNE_FUZZER=1)
    target_compile_options(${NAME}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${NAME}_fuzz PRIVATE -fsanitize=fuzzer)
    set_target_properties(${NAME}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    set_property(GLOBAL APPEND PROPERTY KESTRUNE_FUZZ_TARGETS "${NAME}\t${data}\t${ARG_MAX_LEN}")
  endif()
endfunction()
