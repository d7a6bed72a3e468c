#include "credentials/PcKey.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "credentials/KeySettings.h"
#include "credentials/Ripemd160.h"

namespace kestrune {

namespace {

// Keys the hash of the machine id, so the PC key reveals nothing about the id and differs from
// what other programs derive from it.
constexpr std::string_view kMachineIdHashKey = "Kestrune archive player PC key\n";
constexpr const char* kMachineIdPath = "/etc/machine-id";
// A machine id is 32 hex digits and a newline; anything far longer is not one.
constexpr std::size_t kMachineIdMaxRead = 256;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string_view Trim(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string PcKeyTextFromId(std::string_view machineId) {
  machineId = Trim(machineId);
  if (machineId.empty()) return KeyText(KeyTextId::PcKeyFallback);
  Ripemd160 hash;
  hash.Update(kMachineIdHashKey);
  hash.Update(machineId);
  const auto serial = std::int32_t(hash.FinalWords()[0]);
  return std::to_string(serial);
}

std::string PcKeyTextFromFile(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return KeyText(KeyTextId::PcKeyFallback);
  char buffer[kMachineIdMaxRead];
  const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
  if (std::ferror(file.get())) return KeyText(KeyTextId::PcKeyFallback);
  std::string_view content(buffer, got);
  content = content.substr(0, content.find('\n'));
  return PcKeyTextFromId(content);
}

std::string PcKeyText() { return PcKeyTextFromFile(kMachineIdPath); }

}  // namespace kestrune
