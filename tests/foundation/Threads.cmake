# The thread, queue, event and pool tests once more as a single entry labelled `threads`, so
# that the ThreadSanitizer pass runs them.
add_test(NAME foundation.threads
  COMMAND foundation_tests
    "--gtest_filter=CMyEvent.*:Win32Event.*:Win32Queue*:CAppThread.*:*/CAppThreadRestart.*:ThreadClass.*:CWin32Task.*:Win32Thread.*:WaitObjectPool.*:RefCount.*")
set_tests_properties(foundation.threads PROPERTIES LABELS "threads" TIMEOUT 300)
