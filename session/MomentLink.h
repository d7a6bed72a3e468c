// A link to a moment of an archive: kestrune://SERVER/ARCHIVE?t=YYYY-MM-DDTHH:MM:SS.mmmZ, the
// server as the log-in dialog takes it (host or host:port), the archive's name and the moment
// in UTC, each percent-escaped where it must be. A link never carries a user name or a password:
// whoever opens it logs in as themselves.
//
// Links come from anywhere (a mail, a chat, a web page): Parse takes a link only when every part
// is what this program writes, and otherwise says why in a sentence fit for a box. Refused: more
// than kMaxBytes bytes; another scheme; a server with a user part ("user@host"), with characters
// no host name or address has, or with a port outside 1-65535; a missing archive or more than
// one path step; an escape that is broken or decodes to a control character; a second "?" (also
// escaped); anything in the query besides the moment; a moment outside the years a recording
// can have (see moment_time::WithinRecordingYears).
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Result.h"

namespace kestrune {

struct MomentLink {
  std::string server;
  std::string archive;
  int64_t momentMs = 0;  // milliseconds since 1970-01-01 UTC

  static constexpr size_t kMaxBytes = 2048;
  static constexpr size_t kMaxServerBytes = 513;
  static constexpr size_t kMaxArchiveBytes = 31;  // the longest name the server's requests carry

  // The text begins with the link's scheme ("kestrune:", any case): it is a link, not a path.
  static bool IsLink(std::string_view text);
  // The link's text. Bytes other than letters, digits and "-._~" are escaped (":" stays in the
  // server and the moment).
  std::string Format() const;
  // The link in `text`, or why it is not a sound one.
  static Result<MomentLink> Parse(std::string_view text);
};

// Percent escapes: every byte but the unreserved ones and those in `keep` as %XX (upper-case hex).
std::string PercentEncode(std::string_view text, std::string_view keep = {});
// Nothing when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> PercentDecode(std::string_view text);

// Two server addresses name the same server: host names compared without regard to case, and a
// missing port is the logger's default one.
bool SameServerAddress(std::string_view a, std::string_view b);

}  // namespace kestrune
