// Links to moments on arbitrary texts. Beyond crashes and sanitizer reports, a finding is a link
// taken whose parts hold what a link must never carry (a user part, control characters, a "?",
// a moment no recording can have), a taken link that does not come back the same once written
// again, or percent escapes and UTC texts that do not read back as they were written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "session/MomentLink.h"
#include "session/MomentTime.h"
#include "tests/support/FuzzTarget.h"

using namespace kestrune;

namespace {

bool HoldsControlOrQuestion(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '?') return true;
  }
  return false;
}

}  // namespace

KESTRUNE_FUZZ_TARGET(ParseMomentLink) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Result<MomentLink> link = MomentLink::Parse(text);
  FUZZ_CHECK(link.Ok() == link.Reason().empty());
  if (link) {
    FUZZ_CHECK(text.size() <= MomentLink::kMaxBytes);
    FUZZ_CHECK(!link->server.empty() && link->server.find('@') == std::string::npos);
    FUZZ_CHECK(!link->archive.empty());
    FUZZ_CHECK(!HoldsControlOrQuestion(link->server) && !HoldsControlOrQuestion(link->archive));
    FUZZ_CHECK(moment_time::WithinRecordingYears(link->momentMs));
    const std::string again = link->Format();
    const Result<MomentLink> back = MomentLink::Parse(again);
    FUZZ_CHECK(back.Ok());
    if (back) {
      FUZZ_CHECK(back->server == link->server && back->archive == link->archive && back->momentMs == link->momentMs);
    }
  }

  // The pieces on their own.
  const std::optional<std::string> decoded = PercentDecode(text);
  if (decoded) FUZZ_CHECK(PercentDecode(PercentEncode(*decoded)) == decoded);
  FUZZ_CHECK(PercentDecode(PercentEncode(text)) == std::string(text));
  if (const std::optional<int64_t> moment = moment_time::ParseUtc(text)) {
    FUZZ_CHECK(moment_time::ParseUtc(moment_time::FormatUtc(*moment)) == moment);
  }
  (void)moment_time::ParseLocal(text);
  return 0;
}
