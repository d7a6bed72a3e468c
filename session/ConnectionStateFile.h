// The connection-state file (".apcf"): the server, the user, optionally the scrambled login
// digest and optionally the archive with its date range and filter, as key=value lines. This
// class writes such a file and reads one back into its values; what the session does with
// them is the session's.
//
// Written in the fixed order Server, User, Pass, Archive, DayFilter, FromTime, ToTime,
// StartDate, EndDate, DateRange, and Moment: a key of this program's own, the moment to show
// ("YYYY-MM-DD HH:MM:SS.mmm", local time as the dates), which a reader that does not know it
// passes over as it does any unknown key. Texts are quoted; a double quote, a backslash, a control
// character or DEL in a text is written as \xHH, so every text reads back as written (bytes
// from 0x80 up, parts of UTF-8 characters, stand as they are). Files are created owner-only
// (0600) and replaced atomically: a failed write leaves any earlier file as it was. A device
// (or a FIFO that something reads) at the path is written directly, never replaced.
// Failure: Write returns the reason, also for values whose file would not read back
// (entries beyond the parser's room, a zero byte), and then writes nothing; Read returns false
// for a file that cannot be read or is not valid (see SimpleConfigParserBase).
// Any thread, one call at a time per file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Result.h"

namespace kestrune {

class ConnectionStateFile {
 public:
  struct Values {
    std::string server;
    std::string user;
    std::optional<std::string> pass;  // the login digest, scrambled under this computer's key
    // The archive group: written together; read back one by one.
    std::optional<std::string> archive;
    std::optional<std::string> dayFilter;  // decimal texts as stored
    std::optional<std::string> fromTime;
    std::optional<std::string> toTime;
    std::optional<std::string> startDate;  // "%Y-%m-%d", range code 0 only
    std::optional<std::string> endDate;
    std::optional<std::string> dateRange;
    std::optional<std::string> moment;
  };

  static constexpr std::string_view kExtension = ".apcf";

  // The file's text for `values` (absent values are not written).
  static std::string Format(const Values& values);
  // A text as a quoted value: "text" with the escapes above.
  static std::string Quote(std::string_view text);

  static Result<> Write(const std::string& path, const Values& values);
  [[nodiscard]] static bool Read(const std::string& path, Values& values);
};

}  // namespace kestrune
