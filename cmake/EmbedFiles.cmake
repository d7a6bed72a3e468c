# Writes a C++ source that defines std::string_view constants holding whole files, so that a
# program carries them without finding them on disk (run by a build rule through cmake -P).
#   -DOUTPUT=file.cpp -DHEADER=folder/Header.h -DENTRIES=Name=path|Name=path...
cmake_minimum_required(VERSION 3.25)

set(delimiter "kestrune_file")
set(text "// Generated from the files named below; edit those, not this.\n#include \"${HEADER}\"\n")
string(REPLACE "|" ";" entries "${ENTRIES}")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  file(READ "${path}" content)
  string(FIND "${content}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} holds the raw string's end marker")
  endif()
  get_filename_component(file_name "${path}" NAME)
  string(APPEND text "\n// ${file_name}\nconst std::string_view ${name} = R\"${delimiter}(${content})${delimiter}\";\n")
endforeach()
# Only a changed text touches the file, so its users are not rebuilt for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
