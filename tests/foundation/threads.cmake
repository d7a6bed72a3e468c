# The thread, queue, event and pool tests, run once more by the ThreadSanitizer pass.
kestrune_thread_tests(foundation_tests
  "CMyEvent.*:Win32Event.*:Win32Queue*:CAppThread.*:*/CAppThreadRestart.*:ThreadClass.*:CWin32Task.*:Win32Thread.*:WaitObjectPool.*:RefCount.*:SerialWorker.*")
