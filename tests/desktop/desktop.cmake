# The freedesktop files as the desktop's own validators see them; the registration tests that
# run its worker thread once more under the "threads" label (the ThreadSanitizer build runs
# those); and, in the plain build only, the Debian package built, listed, checked by lintian,
# unpacked and run.
add_test(NAME desktop:entry-validates
  COMMAND desktop-file-validate ${PROJECT_SOURCE_DIR}/resources/desktop/org.kestrune.ArchivePlayer.desktop)
add_test(NAME desktop:metainfo-validates
  COMMAND appstreamcli validate --no-net ${PROJECT_SOURCE_DIR}/resources/desktop/org.kestrune.ArchivePlayer.metainfo.xml)
set_tests_properties(desktop:entry-validates desktop:metainfo-validates PROPERTIES LABELS desktop)

kestrune_thread_tests(desktop_tests "*Async*:ChildCommand.*")

# Building the package takes the whole plain build and some seconds of compression.
if(NOT KESTRUNE_SANITIZE AND TARGET kestrune-player)
  add_test(NAME desktop:debian-package
    COMMAND ${CMAKE_COMMAND} -DBINARY_DIR=${PROJECT_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND}
            -DVERSION=${PROJECT_VERSION} -DWORK_DIR=${PROJECT_BINARY_DIR}/package-test
            -DCHANGELOG=${PROJECT_SOURCE_DIR}/resources/debian/changelog
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckPackage.cmake)
  set_tests_properties(desktop:debian-package PROPERTIES LABELS "package;slow" TIMEOUT 600)
endif()
