#include "session/ConnectionStateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "session/SimpleConfigParser.h"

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

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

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
  return out;
}

bool ConnectionStateFile::Write(const std::string& path, const Values& values, std::string& error) {
  const std::string text = Format(values);
  // A temporary file beside the target, renamed over it once complete.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = Reason("cannot create a file beside it");
    return false;
  }
  bool ok = fchmod(fd, 0600) == 0;
  if (!ok) error = Reason("cannot make it private");
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Reason("cannot write");
      ok = false;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (ok && fsync(fd) != 0) {
    error = Reason("cannot write");
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = Reason("cannot write");
    ok = false;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    error = Reason("cannot replace it");
    ok = false;
  }
  if (!ok) (void)::unlink(temp.c_str());
  return ok;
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
  return true;
}
