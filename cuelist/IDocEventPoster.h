// How the email workers reach the window thread: they post a document event (a code and an
// argument) and the window thread handles it later, in the order posted. The document
// implements this with its host's thread-safe poster.
//
// The email codes:
//   6  kDocEventEmailSending   the send worker has started the send: status "Sending email message..."
//   7  kDocEventEmailFailed    the send failed (not the user's own Stop): show the error text
//   8  kDocEventEmailSent      the send succeeded: EmailComplete
//   9  kDocEventEmailSettings  the settings fetch has ended: apply its result
// The argument is the serial number of the send or fetch that posted it; the owner hands it
// back (EmailSendWorker::GetResult, EmailSettingsFetch::Apply) so that an event of an earlier,
// replaced worker is recognised and dropped.
#pragma once

#include <cstdint>

namespace kestrune {

inline constexpr int kDocEventEmailSending = 6;
inline constexpr int kDocEventEmailFailed = 7;
inline constexpr int kDocEventEmailSent = 8;
inline constexpr int kDocEventEmailSettings = 9;

class IDocEventPoster {
 public:
  virtual ~IDocEventPoster() = default;
  // Called on worker threads; must be thread-safe, must not block for long and must not call
  // back into the worker that posts.
  virtual void PostDocEvent(int code, intptr_t argument) = 0;
};

}  // namespace kestrune
