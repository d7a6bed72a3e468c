#include "mail/CurlTransfer_p.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kestrune {

namespace {

// Waits in the multi handle are bounded so that a lost wake-up costs at most this long.
constexpr int kPollMs = 1000;
// How often the watchdog looks at the traffic.
constexpr auto kWatchPeriod = std::chrono::milliseconds(250);

}  // namespace

void CurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { (void)curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer::CurlTransfer() {
  CurlGlobalInit();
  multi_ = curl_multi_init();
}

CurlTransfer::~CurlTransfer() {
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

int64_t CurlTransfer::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CurlTransfer::Abort() {
  abort_.store(true);
  {
    std::lock_guard hold(lock_);
    CutConnection();
  }
  wake_.notify_all();
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

void CurlTransfer::CutConnection() {
  // The socket stays open (libcurl closes it): a blocked read or write returns at once.
  if (socket_ >= 0) (void)::shutdown(socket_, SHUT_RDWR);
}

int CurlTransfer::ProgressCallback(void* clientp, curl_off_t, curl_off_t, curl_off_t uploadTotal,
                                   curl_off_t uploadNow) {
  auto* transfer = static_cast<CurlTransfer*>(clientp);
  if (transfer->uploadPercent_ != nullptr && uploadTotal > 0) {
    transfer->uploadPercent_->store(static_cast<int>(uploadNow * 100 / uploadTotal));
  }
  return transfer->Aborted() || transfer->StalledOut() ? 1 : 0;
}

curl_socket_t CurlTransfer::OpenSocket(void* clientp, curlsocktype, curl_sockaddr* address) {
  auto* transfer = static_cast<CurlTransfer*>(clientp);
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  std::lock_guard hold(transfer->lock_);
  transfer->socket_ = fd;
  // An Abort that came before the socket existed still counts.
  if (transfer->abort_.load() || transfer->stalled_.load()) transfer->CutConnection();
  return fd;
}

int CurlTransfer::CloseSocket(void* clientp, curl_socket_t socket) {
  auto* transfer = static_cast<CurlTransfer*>(clientp);
  {
    // Forgotten before it closes: the number may be reused at once.
    std::lock_guard hold(transfer->lock_);
    if (transfer->socket_ == socket) transfer->socket_ = -1;
  }
  return ::close(socket);
}

int CurlTransfer::Traffic(CURL*, curl_infotype type, char*, size_t, void* clientp) {
  // libcurl's own remarks (CURLINFO_TEXT) are not traffic.
  if (type != CURLINFO_TEXT) static_cast<CurlTransfer*>(clientp)->lastTrafficMs_.store(NowMs());
  return 0;
}

void CurlTransfer::Watch() {
  std::unique_lock hold(lock_);
  while (performing_) {
    (void)wake_.wait_for(hold, kWatchPeriod);
    if (!performing_) break;
    if (stallLimitS_ > 0 && !stalled_.load() && NowMs() - lastTrafficMs_.load() >= int64_t{stallLimitS_} * 1000) {
      stalled_.store(true);
      CutConnection();
      if (multi_ != nullptr) curl_multi_wakeup(multi_);
    }
  }
}

CURLcode CurlTransfer::Perform(CURL* easy) {
  if (multi_ == nullptr) return CURLE_FAILED_INIT;
  if (abort_.load()) return CURLE_ABORTED_BY_CALLBACK;
  (void)curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  (void)curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::ProgressCallback);
  (void)curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  (void)curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlTransfer::OpenSocket);
  (void)curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
  (void)curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlTransfer::CloseSocket);
  (void)curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
  // The traffic callback is libcurl's debug callback, which it calls only in verbose mode; its
  // remarks go to the callback, never to standard error.
  (void)curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &CurlTransfer::Traffic);
  (void)curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
  (void)curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
  (void)curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  lastTrafficMs_.store(NowMs());
  {
    std::lock_guard hold(lock_);
    performing_ = true;
  }
  // Started before the handle joins the multi handle: a thread that cannot start leaves
  // nothing to undo there.
  std::thread watchdog(&CurlTransfer::Watch, this);
  const auto stopWatchdog = [&] {
    {
      std::lock_guard hold(lock_);
      performing_ = false;
    }
    wake_.notify_all();
    watchdog.join();
  };
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    stopWatchdog();
    return CURLE_FAILED_INIT;
  }
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    if (abort_.load()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (stalled_.load()) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (running == 0) {
      // Ended without a result message: cannot happen with one handle, but never spin.
      result = CURLE_RECV_ERROR;
      break;
    }
    if (curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  // A transfer the watchdog cut ends with whatever error the cut caused: the stall is the reason.
  if (result != CURLE_OK && stalled_.load() && !abort_.load()) result = CURLE_OPERATION_TIMEDOUT;
  (void)curl_multi_remove_handle(multi_, easy);
  stopWatchdog();
  return result;
}

}  // namespace kestrune
