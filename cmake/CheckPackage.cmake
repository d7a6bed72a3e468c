# The Debian package test (run by CTest through cmake -P): builds the package from the build
# tree, checks that it holds exactly the programs and the desktop files with sane metadata, and
# unpacks it into a scratch root whose player must answer --version.
#   -DBINARY_DIR=the build tree  -DCPACK=cpack  -DVERSION=x.y.z  -DWORK_DIR=a scratch folder
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${rc}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(${CPACK} -G DEB -B ${WORK_DIR}/out --config ${BINARY_DIR}/CPackConfig.cmake)
file(GLOB packages ${WORK_DIR}/out/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${WORK_DIR}/out, found: ${packages}")
endif()
get_filename_component(name ${packages} NAME)
if(NOT name STREQUAL "kestrune-archive-player_${VERSION}_amd64.deb")
  message(FATAL_ERROR "unexpected package file name ${name}")
endif()

# Exactly these files, nothing else (no headers, libraries or test programs).
set(icon_files "")
foreach(size 16x16 24x24 32x32 48x48 64x64 128x128 256x256)
  list(APPEND icon_files
    ./usr/share/icons/hicolor/${size}/apps/org.kestrune.ArchivePlayer.png
    ./usr/share/icons/hicolor/${size}/mimetypes/audio-x-kestrune-ap3.png
    ./usr/share/icons/hicolor/${size}/mimetypes/application-x-kestrune-apcf.png)
endforeach()
set(expected
  ./usr/bin/kestrune-cli
  ./usr/bin/kestrune-logger-sim
  ./usr/bin/kestrune-player
  ./usr/share/applications/org.kestrune.ArchivePlayer.desktop
  ./usr/share/icons/hicolor/scalable/apps/org.kestrune.ArchivePlayer.svg
  ./usr/share/icons/hicolor/scalable/mimetypes/application-x-kestrune-apcf.svg
  ./usr/share/icons/hicolor/scalable/mimetypes/audio-x-kestrune-ap3.svg
  ./usr/share/metainfo/org.kestrune.ArchivePlayer.metainfo.xml
  ./usr/share/mime/packages/org.kestrune.ArchivePlayer.xml
  ${icon_files})
run(dpkg-deb --contents ${packages})
string(REPLACE "\n" ";" lines "${output}")
set(files "")
foreach(line IN LISTS lines)
  # "-rwxr-xr-x root/root 123 2024-01-01 00:00 ./usr/bin/x": files only, not folders.
  if(line MATCHES "^-[^ ]+ +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +(.+)$")
    list(APPEND files "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[^d]")
    message(FATAL_ERROR "unexpected entry in the package: ${line}")
  endif()
endforeach()
list(SORT files)
list(SORT expected)
if(NOT files STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${files})
  set(extra ${files})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "package contents differ\n  missing: ${missing}\n  unexpected: ${extra}")
endif()

# Metadata: the name, version, the library dependencies found in the programs, the Qt
# platform plugins no link reveals.
run(dpkg-deb --field ${packages} Package Version Architecture Section Maintainer Depends Description)
foreach(needed "Package: kestrune-archive-player" "Version: ${VERSION}" "Architecture: amd64" "Section: sound"
               "Maintainer: " "libqt6widgets6" "libqt6svg6" "libasound2" "libc6" "qt6-qpa-plugins"
               "Description: player of an audio logger server's archives")
  string(FIND "${output}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package's fields lack \"${needed}\":\n${output}")
  endif()
endforeach()

# Unpacked into a scratch root, the programs run from there.
run(dpkg-deb -x ${packages} ${WORK_DIR}/root)
run(${WORK_DIR}/root/usr/bin/kestrune-player --version)
if(NOT output STREQUAL "kestrune-player ${VERSION}\n")
  message(FATAL_ERROR "kestrune-player --version printed: ${output}")
endif()
run(${WORK_DIR}/root/usr/bin/kestrune-cli --help)
run(desktop-file-validate ${WORK_DIR}/root/usr/share/applications/org.kestrune.ArchivePlayer.desktop)
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "${name}: ${count} package, contents, fields and --version as expected")
