// Runs one libcurl transfer to its end on the calling thread, in a way another thread can stop
// at once: the transfer is driven through a multi handle whose wait Abort wakes, and the
// transfer's progress callback (AbortCallback) answers "abort" from then on.
//
// Perform runs on one thread; Abort may come from any thread, also before Perform starts (the
// transfer then ends before it connects). One transfer per object.
#pragma once

#include <curl/curl.h>

#include <atomic>

// libcurl's global set-up, once per process, before any handle is made. Thread-safe.
void CurlGlobalInit();

class CurlTransfer {
 public:
  CurlTransfer();
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Sets the progress callback on `easy` and runs it. The transfer's result;
  // CURLE_ABORTED_BY_CALLBACK when Abort stopped it.
  CURLcode Perform(CURL* easy);
  void Abort();
  bool Aborted() const { return abort_.load(); }
  // Where the progress callback reports the percentage uploaded (null: nowhere). Set before
  // Perform.
  void SetUploadPercent(std::atomic<int>* percent) { uploadPercent_ = percent; }

  // The progress callback: non-zero (abort) once Abort was called. clientp is the CurlTransfer.
  static int ProgressCallback(void* clientp, curl_off_t downloadTotal, curl_off_t downloadNow,
                              curl_off_t uploadTotal, curl_off_t uploadNow);

 private:
  CURLM* multi_ = nullptr;
  std::atomic<int>* uploadPercent_ = nullptr;
  std::atomic<bool> abort_{false};
};
