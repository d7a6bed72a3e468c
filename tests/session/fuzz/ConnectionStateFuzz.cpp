// The connection-state file on arbitrary texts: the input is the whole file, read by the parser
// from memory and through the file reader from a file (a memfd opened by path). Beyond crashes
// and sanitizer reports, a finding is the two ways disagreeing, entries beyond the parser's room,
// values that do not read back as they were once the file is written again, or a file written
// that would not read back.
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "session/ConnectionStateFile.h"
#include "session/SimpleConfigParser.h"
#include "tests/support/FuzzTarget.h"
#include "tests/support/MemoryFile.h"

using namespace kestrune;

namespace {

using testsupport::MemoryFile;

// The numbers are written bare, as the session stores them (decimal texts); a value read from a
// hand-made file that is no single bare word could not be written back so, and is left out.
void KeepBareWord(std::optional<std::string>& value) {
  if (!value) return;
  const std::string& v = *value;
  bool word = !v.empty() && v[0] != '"';
  for (const char c : v) word = word && std::isspace(static_cast<unsigned char>(c)) == 0 && c != ';';
  if (!word) value.reset();
}

bool operator==(const ConnectionStateFile::Values& a, const ConnectionStateFile::Values& b) {
  return a.server == b.server && a.user == b.user && a.pass == b.pass && a.archive == b.archive &&
         a.dayFilter == b.dayFilter && a.fromTime == b.fromTime && a.toTime == b.toTime && a.startDate == b.startDate &&
         a.endDate == b.endDate && a.dateRange == b.dateRange && a.moment == b.moment;
}

}  // namespace

KESTRUNE_FUZZ_TARGET(ReadConnectionState) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SimpleConfigParser parser;
  const bool valid = parser.ParseText(text);
  FUZZ_CHECK(parser.GetStoredBytes() < SimpleConfigParser::kCapacity);
  if (!valid) FUZZ_CHECK(parser.GetStoredBytes() == 0 && parser.Get("Server") == nullptr);

  MemoryFile file(data, size);
  if (!file.Ok()) return 0;
  ConnectionStateFile::Values values;
  const bool read = ConnectionStateFile::Read(file.Path(), values);
  FUZZ_CHECK(read == (valid && size <= SimpleConfigParserBase::kMaxFileBytes));
  if (!read) return 0;

  for (auto* bare : {&values.dayFilter, &values.fromTime, &values.toTime, &values.dateRange}) KeepBareWord(*bare);
  const std::string again = ConnectionStateFile::Format(values);
  SimpleConfigParser check;
  if (!check.ParseText(again)) {
    // Written again, the entries would need more room than the file had (the server and user
    // entries are always written): saving them must fail, and leave nothing behind.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("apcf-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    FUZZ_CHECK(!ConnectionStateFile::Write((dir / "state.apcf").string(), values));
    FUZZ_CHECK(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
    return 0;
  }
  MemoryFile written(again.data(), again.size());
  if (!written.Ok()) return 0;
  ConnectionStateFile::Values back;
  FUZZ_CHECK(ConnectionStateFile::Read(written.Path(), back));
  FUZZ_CHECK(back == values);
  return 0;
}
