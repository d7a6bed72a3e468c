// The email settings page on arbitrary bodies: the first input byte sets the size of the pieces
// the body arrives in, the rest is the body. Its lines are collected as the HTTP request collects
// them, then read as settings and applied to a job. Beyond crashes and sanitizer reports, a
// finding is a page whose lines depend on how the body was cut into pieces, a line that breaks
// the reader's promises (no CR, none empty, none longer than the limit, the whole within its
// cap), or a port outside 1-65535.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/EmailJob.h"
#include "mail/EmailSettingsFetch.h"
#include "mail/EmailWebPage.h"
#include "tests/support/FuzzTarget.h"

using namespace kestrune;

namespace {

constexpr std::string_view kKeyText = "pearl";

std::string Collect(std::string_view body, size_t piece) {
  WebPageLineReader reader;
  while (!body.empty() && reader.Feed(body.substr(0, piece))) body.remove_prefix(std::min(piece, body.size()));
  reader.Finish();
  return reader.Text();
}

}  // namespace

KESTRUNE_FUZZ_TARGET(ReadEmailSettingsPage) {
  if (size == 0) return 0;
  const size_t piece = size_t(data[0]) + 1;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string text = Collect(body, piece);
  FUZZ_CHECK(text == Collect(body, body.size() + 1));
  FUZZ_CHECK(text.size() <= WebPageLineReader::kMaxTextBytes);
  FUZZ_CHECK(text.find('\r') == std::string::npos);
  FUZZ_CHECK(text.empty() || text.back() == '\n');
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = rest.find('\n');
    FUZZ_CHECK(end != 0 && end <= WebPageLineReader::kMaxLineChars);
    rest.remove_prefix(end + 1);
  }

  const EmailSettingsFetchResult result = ParseEmailSettings(text, kKeyText);
  if (result.present[Index(EmailSetting::SmtpPort)]) FUZZ_CHECK(result.values.smtpPort >= 1);
  for (size_t i = 0; i < result.present.size(); ++i) FUZZ_CHECK(result.present[i] || !result.editable[i]);
  EmailJob job;
  result.ApplyTo(job);
  FUZZ_CHECK(job.fetchResult == result.fetchResult);
  return 0;
}
