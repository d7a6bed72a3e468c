# kestrune-cli save and mail run the document with the connection, player and email threads:
# the ThreadSanitizer pass runs them (and so the tool built with it) once more.
kestrune_thread_tests(tools_tests "CliSaveTest.*:CliMailTest.*")
