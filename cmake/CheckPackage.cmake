# The Debian package test (run by CTest through cmake -P): builds the package from the build
# tree, checks that it holds exactly the programs, their manual pages, the desktop files, the
# copyright and the changelog with sane metadata, has lintian find no error and no warning in
# it, and unpacks it into a scratch root whose player must answer --version.
#   -DBINARY_DIR=the build tree  -DCPACK=cpack  -DVERSION=x.y.z  -DWORK_DIR=a scratch folder
#   -DCHANGELOG=the changelog's source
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
  ./usr/share/doc/kestrune-archive-player/changelog.gz
  ./usr/share/doc/kestrune-archive-player/copyright
  ./usr/share/man/man1/kestrune-cli.1.gz
  ./usr/share/man/man1/kestrune-logger-sim.1.gz
  ./usr/share/man/man1/kestrune-player.1.gz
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

# The changelog's newest entry is this version (a new version needs its entry).
file(STRINGS ${CHANGELOG} first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^kestrune-archive-player \\(${VERSION}\\) ")
  message(FATAL_ERROR "the changelog's newest entry is not version ${VERSION}: ${first_line}")
endif()

# Debian's own checker: any error or warning fails (information and pedantic notes do not).
execute_process(COMMAND lintian --fail-on error,warning --tag-display-limit 0 ${packages}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian found faults in ${name} (${rc}):\n${out}${err}")
endif()

# Unpacked into a scratch root, the programs run from there.
run(dpkg-deb -x ${packages} ${WORK_DIR}/root)
run(${WORK_DIR}/root/usr/bin/kestrune-player --version)
if(NOT output STREQUAL "kestrune-player ${VERSION}\n")
  message(FATAL_ERROR "kestrune-player --version printed: ${output}")
endif()
run(${WORK_DIR}/root/usr/bin/kestrune-cli --help)
run(desktop-file-validate ${WORK_DIR}/root/usr/share/applications/org.kestrune.ArchivePlayer.desktop)
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "${name}: ${count} package, contents, fields, lintian and --version as expected")
