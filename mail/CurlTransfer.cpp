#include "mail/CurlTransfer_p.h"

#include <mutex>

namespace {

// Waits in the multi handle are bounded so that a lost wake-up costs at most this long.
constexpr int kPollMs = 1000;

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

void CurlTransfer::Abort() {
  abort_.store(true);
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

int CurlTransfer::ProgressCallback(void* clientp, curl_off_t, curl_off_t, curl_off_t uploadTotal,
                                   curl_off_t uploadNow) {
  auto* transfer = static_cast<CurlTransfer*>(clientp);
  if (transfer->uploadPercent_ != nullptr && uploadTotal > 0) {
    transfer->uploadPercent_->store(static_cast<int>(uploadNow * 100 / uploadTotal));
  }
  return transfer->Aborted() ? 1 : 0;
}

CURLcode CurlTransfer::Perform(CURL* easy) {
  if (multi_ == nullptr) return CURLE_FAILED_INIT;
  if (abort_.load()) return CURLE_ABORTED_BY_CALLBACK;
  (void)curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  (void)curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::ProgressCallback);
  (void)curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    if (abort_.load()) {
      result = CURLE_ABORTED_BY_CALLBACK;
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
  (void)curl_multi_remove_handle(multi_, easy);
  return result;
}
