#include "session/ConnectionStateFile.h"

#include "foundation/AtomicOutputFile.h"
#include "session/SimpleConfigParser.h"

namespace kestrune {

namespace {

void Line(std::string& out, const char* key, const std::optional<std::string>& value, bool quoted) {
  if (!value) return;
  out += key;
  out += '=';
  out += quoted ? ConnectionStateFile::Quote(*value) : *value;
  out += '\n';
}

std::optional<std::string> Take(const SimpleConfigParser& parser, const char* key) {
  const char* value = parser.Get(key);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

std::string ConnectionStateFile::Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string ConnectionStateFile::Format(const Values& values) {
  std::string out;
  Line(out, "Server", values.server, true);
  Line(out, "User", values.user, true);
  Line(out, "Pass", values.pass, true);
  Line(out, "Archive", values.archive, true);
  Line(out, "DayFilter", values.dayFilter, false);
  Line(out, "FromTime", values.fromTime, false);
  Line(out, "ToTime", values.toTime, false);
  Line(out, "StartDate", values.startDate, true);
  Line(out, "EndDate", values.endDate, true);
  Line(out, "DateRange", values.dateRange, false);
  Line(out, "Moment", values.moment, true);
  return out;
}

Result<> ConnectionStateFile::Write(const std::string& path, const Values& values) {
  const std::string text = Format(values);
  // A file that would not read back is no saved state: refused, rather than reported as saved.
  SimpleConfigParser check;
  if (!check.ParseText(text)) {
    return Failure{"the values do not fit a connection file"};
  }
  // A new owner-only file beside the target, renamed over it once complete; a device (or a FIFO
  // that is read) takes the text directly, and is never replaced.
  AtomicOutputFile file;
  AtomicOutputFile::Options options;
  options.ownerOnly = true;
  if (const Result<> opened = file.Open(path, options); !opened) {
    return Failure{"cannot create a file beside it: " + opened.Reason()};
  }
  if (const Result<> written = file.Write(text.data(), text.size()); !written) {
    return Failure{"cannot write: " + written.Reason()};
  }
  if (const Result<> committed = file.Commit(); !committed) return Failure{"cannot replace it: " + committed.Reason()};
  return {};
}

bool ConnectionStateFile::Read(const std::string& path, Values& values) {
  SimpleConfigParser parser;
  if (!parser.Parse(path)) return false;
  values = Values{};
  values.server = Take(parser, "Server").value_or("");
  values.user = Take(parser, "User").value_or("");
  values.pass = Take(parser, "Pass");
  values.archive = Take(parser, "Archive");
  values.dayFilter = Take(parser, "DayFilter");
  values.fromTime = Take(parser, "FromTime");
  values.toTime = Take(parser, "ToTime");
  values.startDate = Take(parser, "StartDate");
  values.endDate = Take(parser, "EndDate");
  values.dateRange = Take(parser, "DateRange");
  values.moment = Take(parser, "Moment");
  return true;
}

}  // namespace kestrune
