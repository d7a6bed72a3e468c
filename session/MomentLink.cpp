#include "session/MomentLink.h"

#include <strings.h>

#include "protocol/MessageCatalogue.h"
#include "session/MomentTime.h"

namespace kestrune {

namespace {

// IsLink tests only this scheme, without regard to case, so a text it accepts can still fail
// Parse, which needs the full prefix.
constexpr std::string_view kScheme = "kestrune:";
constexpr std::string_view kPrefix = "kestrune://";
constexpr std::string_view kMomentKey = "t=";
constexpr uint16_t kDefaultPort = 9020;
constexpr char kHex[] = "0123456789ABCDEF";
// Compilation fails unless the longest archive a link may carry equals the limit of the first
// field of the attach-to-archive request.
static_assert(MomentLink::kMaxArchiveBytes == Spec(ClientRequest::kAttachToArchive).fields[0].limit);

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool IsControl(char c) {
  // Bytes from 0x80 up, as in UTF-8 sequences, are not control characters here. The cast keeps a
  // signed char from reading as negative.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A part of the link decoded and checked for what no part may hold.
Result<std::string> DecodePart(std::string_view part) {
  std::optional<std::string> decoded = PercentDecode(part);
  if (!decoded) {
    return Failure{"The link has a broken %-escape."};
  }
  // These checks run after decoding, so an escaped control character or %3F cannot slip past
  // Parse's checks on the raw text.
  for (const char c : *decoded) {
    if (IsControl(c)) {
      return Failure{"The link holds control characters."};
    }
    if (c == '?') {
      return Failure{"The link holds a second \"?\"."};
    }
  }
  return std::move(*decoded);
}

// Host name or dotted address, then an optional ":PORT".
Result<> CheckServer(const std::string& server) {
  if (server.empty()) {
    return Failure{"The link names no server."};
  }
  if (server.find('@') != std::string::npos) {
    return Failure{"The link names a user at the server. A link to a moment never carries a user name or password."};
  }
  if (server.size() > MomentLink::kMaxServerBytes) {
    return Failure{"The link's server name is too long."};
  }
  const size_t colon = server.find(':');
  const std::string_view host = std::string_view(server).substr(0, colon);
  bool hostOk = !host.empty();
  // Host characters are limited to ASCII letters, digits, '-', '.' and '_'; '~' is refused even
  // though it is unreserved in URIs.
  for (const char c : host) hostOk = hostOk && (IsUnreserved(c) && c != '~');
  if (!hostOk) {
    return Failure{"The link's server is no host name or address."};
  }
  if (colon == std::string::npos) return {};
  const std::string_view port = std::string_view(server).substr(colon + 1);
  uint32_t value = 0;
  // At most five digits keeps value at or below 99,999 before the range test. A second colon, as
  // in "host:80:1", puts a non-digit in the port and fails.
  bool portOk = !port.empty() && port.size() <= 5;
  for (const char c : port) {
    portOk = portOk && c >= '0' && c <= '9';
    if (portOk) value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (!portOk || value == 0 || value > 65535) {
    return Failure{"The link's server has no valid port."};
  }
  return {};
}

// The host in lower case and the port, the default one when none is given.
std::string Normalised(std::string_view address) {
  std::string out;
  // Only ASCII letters are lowered. For example, "Host" and "host:9020" both become "host:9020"
  // and count as the same server.
  for (const char c : address) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (out.find(':') == std::string::npos) out += ":" + std::to_string(kDefaultPort);
  return out;
}

}  // namespace

std::string PercentEncode(std::string_view text, std::string_view keep) {
  std::string out;
  for (const char c : text) {
    if (IsUnreserved(c) || keep.find(c) != std::string_view::npos) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two more characters after it: "a%4" fails, while "a%41" decodes to "aA".
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

bool SameServerAddress(std::string_view a, std::string_view b) { return Normalised(a) == Normalised(b); }

bool MomentLink::IsLink(std::string_view text) {
  return text.size() >= kScheme.size() && strncasecmp(text.data(), kScheme.data(), kScheme.size()) == 0;
}

std::string MomentLink::Format() const {
  // The archive keeps nothing unencoded, so a '/' or '?' in its name becomes %2F or %3F, and
  // Parse's split at the raw '/' and '?' still finds three parts. The server and the moment keep
  // ':' for the port and the time.
  return std::string(kPrefix) + PercentEncode(server, ":") + "/" + PercentEncode(archive) + "?" +
         std::string(kMomentKey) + PercentEncode(moment_time::FormatUtc(momentMs), ":");
}

Result<MomentLink> MomentLink::Parse(std::string_view text) {
  if (text.size() > kMaxBytes) {
    return Failure{"The link is longer than " + std::to_string(kMaxBytes) + " characters."};
  }
  if (text.size() < kPrefix.size() || strncasecmp(text.data(), kPrefix.data(), kPrefix.size()) != 0) {
    return Failure{"It is not a kestrune:// link."};
  }
  // This check runs on the raw text: a literal blank or control character fails here, while
  // escaped ones are caught after decoding.
  for (const char c : text) {
    if (IsControl(c) || c == ' ') {
      return Failure{"The link holds control characters or blanks."};
    }
  }
  std::string_view rest = text.substr(kPrefix.size());
  const size_t question = rest.find('?');
  if (question != std::string_view::npos && rest.find('?', question + 1) != std::string_view::npos) {
    return Failure{"The link holds a second \"?\"."};
  }
  if (rest.find('#') != std::string_view::npos) {
    return Failure{"The link holds more than a server, an archive and a moment."};
  }
  // Without a '?' the query is empty and then fails the "t=" test, so every link needs a moment.
  const std::string_view query = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  const std::string_view path = rest.substr(0, question);
  const size_t slash = path.find('/');
  MomentLink link;
  const Result<std::string> server = DecodePart(path.substr(0, slash));
  if (!server) return Failure{server.Reason()};
  link.server = *server;
  if (const Result<> checked = CheckServer(link.server); !checked) return Failure{checked.Reason()};
  const std::string_view archivePart = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  // A raw '/' here would start a further path segment, but an encoded %2F passes and decodes into
  // the name.
  if (archivePart.find('/') != std::string_view::npos) {
    return Failure{"The link names more than a server and an archive."};
  }
  const Result<std::string> archive = DecodePart(archivePart);
  if (!archive) return Failure{archive.Reason()};
  if (archive->empty()) {
    return Failure{"The link names no archive."};
  }
  if (archive->size() > kMaxArchiveBytes) {
    return Failure{"The link's archive name is longer than the server accepts (" + std::to_string(kMaxArchiveBytes) +
                   " bytes)."};
  }
  link.archive = *archive;
  // The query must be exactly one "t=" pair: any '&' would add a second parameter and is refused.
  if (query.substr(0, kMomentKey.size()) != kMomentKey || query.find('&') != std::string_view::npos) {
    return Failure{"The link names no moment (?t=YYYY-MM-DDTHH:MM:SS.mmmZ)."};
  }
  const Result<std::string> momentText = DecodePart(query.substr(kMomentKey.size()));
  if (!momentText) return Failure{momentText.Reason()};
  const std::optional<int64_t> moment = moment_time::ParseUtc(*momentText);
  if (!moment) {
    return Failure{"The link's moment is no UTC time of the form YYYY-MM-DDTHH:MM:SS.mmmZ."};
  }
  if (!moment_time::WithinRecordingYears(*moment)) {
    return Failure{"The link's moment lies outside the years a recording can have (" +
                   std::to_string(moment_time::FirstRecordingYear()) + " to " +
                   std::to_string(moment_time::LastRecordingYear()) + ")."};
  }
  link.momentMs = *moment;
  return link;
}

}  // namespace kestrune
