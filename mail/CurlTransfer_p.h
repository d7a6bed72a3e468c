// Runs one libcurl transfer to its end on the calling thread, in a way another thread can stop
// at once: the transfer is driven through a multi handle whose wait Abort wakes, and the
// transfer's progress callback (AbortCallback) answers "abort" from then on.
//
// Some waits of libcurl block inside one call without a progress callback (an SMTP server's
// answer to the end of a message, the QUIT that closes a connection), so a watchdog thread runs
// beside each transfer: on Abort, or once nothing has gone either way for the stall limit, it
// shuts the transfer's socket down, which ends any such wait at once. The connection is never
// kept for reuse: it closes with the transfer, not later when the object goes.
//
// Perform runs on one thread; Abort may come from any thread, also before Perform starts (the
// transfer then ends before it connects). One transfer per object.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestrune {

// libcurl's global set-up, once per process, before any handle is made. Thread-safe.
void CurlGlobalInit();

class CurlTransfer {
 public:
  CurlTransfer();
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Sets the progress, socket and traffic callbacks on `easy` and runs it. The transfer's
  // result; CURLE_ABORTED_BY_CALLBACK when Abort stopped it, CURLE_OPERATION_TIMEDOUT when the
  // stall limit did (StalledOut then holds).
  CURLcode Perform(CURL* easy);
  void Abort();
  bool Aborted() const { return abort_.load(); }
  // Where the progress callback reports the percentage uploaded (null: nowhere). Set before
  // Perform.
  void SetUploadPercent(std::atomic<int>* percent) { uploadPercent_ = percent; }
  // Ends the transfer once no byte has gone either way for `seconds` (0, the default: never).
  // Set before Perform.
  void SetStallLimit(uint32_t seconds) { stallLimitS_ = seconds; }
  bool StalledOut() const { return stalled_.load(); }

  // The progress callback: non-zero (abort) once Abort was called. clientp is the CurlTransfer.
  static int ProgressCallback(void* clientp, curl_off_t downloadTotal, curl_off_t downloadNow,
                              curl_off_t uploadTotal, curl_off_t uploadNow);

 private:
  static curl_socket_t OpenSocket(void* clientp, curlsocktype purpose, curl_sockaddr* address);
  static int CloseSocket(void* clientp, curl_socket_t socket);
  static int Traffic(CURL* easy, curl_infotype type, char* data, size_t size, void* clientp);
  void Watch();
  void CutConnection();  // with lock_ held
  static int64_t NowMs();

  CURLM* multi_ = nullptr;
  std::atomic<int>* uploadPercent_ = nullptr;
  std::atomic<bool> abort_{false};
  std::atomic<bool> stalled_{false};
  uint32_t stallLimitS_ = 0;
  std::atomic<int64_t> lastTrafficMs_{0};
  std::mutex lock_;
  std::condition_variable wake_;
  int socket_ = -1;          // guarded by lock_: the transfer's open socket
  bool performing_ = false;  // guarded by lock_
};

}  // namespace kestrune
