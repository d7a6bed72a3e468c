# kestrune_library(NAME [SOURCES file...] [EXCLUDE file...] [DEPS lib...] [PRIVATE_DEPS lib...])
# A static library of the current folder. Without SOURCES it is built from every .cpp in the
# folder except those named in EXCLUDE (a folder that holds two layers names the lower one's
# files in SOURCES and excludes them from the upper one). The project root is the include root,
# so headers are included as "folder/Header.h".
function(kestrune_library NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;EXCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  if("SOURCES" IN_LIST ARGN)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(excluded ${ARG_EXCLUDE})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
  endif()
  if(sources)
    add_library(${NAME} STATIC ${sources})
    target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${NAME} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${NAME} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()
endfunction()

# kestrune_test_binary(NAME DIR DEPS lib... LABELS label...)
# One GoogleTest binary per folder of tests/, from every .cpp in it. Each test runs as its own
# CTest entry with the labels given.
function(kestrune_test_binary NAME DIR)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${NAME} ${sources})
  target_link_libraries(${NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${NAME} PRIVATE
    KESTRUNE_SHARED_DIR="${KESTRUNE_SHARED_DIR}"
    KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    KESTRUNE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
endfunction()
