// kestrune-cli ripemd160 [FILE]: the RIPEMD-160 of a file or of standard input, as 40 lower-case
// hex digits. Exit 1 when the input cannot be read.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "credentials/Ripemd160.h"
#include "tools/cli/CliCommand.h"

namespace kestrune {

namespace {

constexpr std::string_view kName = "ripemd160";

// Deleter for the unique_ptr below, so a file opened by name is closed on every return; it only
// ever holds a named file, so standard input is never closed.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

int RunRipemd160(std::span<const std::string> args) {
  if (args.size() > 1) return CliUsageError(kName, "too many arguments");
  // An absent argument and "-" both select standard input, so "kestrune-cli ripemd160 -" and
  // "kestrune-cli ripemd160" read the same stream.
  const bool fromStdin = args.empty() || args[0] == "-";
  const std::string name = fromStdin ? std::string("standard input") : args[0];

  std::unique_ptr<std::FILE, FileCloser> opened;
  std::FILE* in = stdin;
  if (!fromStdin) {
    opened.reset(std::fopen(args[0].c_str(), "rb"));
    if (!opened) {
      std::fprintf(stderr, "kestrune-cli ripemd160: cannot open %s: %s\n", name.c_str(),
                   std::strerror(errno));
      return kCliFailed;
    }
    in = opened.get();
  }

  Ripemd160 hash;
  char buffer[64 * 1024];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) hash.Update(buffer, got);
  // fread returns 0 both at end of input and on an error; ferror tells them apart, so a failed
  // read prints no hash of partial data.
  if (std::ferror(in)) {
    std::fprintf(stderr, "kestrune-cli ripemd160: cannot read %s: %s\n", name.c_str(),
                 std::strerror(errno));
    return kCliFailed;
  }
  std::printf("%s\n", Ripemd160::ToHex(hash.Final()).c_str());
  // A failed flush (a full disk, a closed pipe) exits 1, so a digest that never got out is not
  // reported as success.
  return std::fflush(stdout) == 0 ? kCliOk : kCliFailed;
}

const CliCommandRegistration kReg{
    CliCommand{kName, "[FILE]",
               "print the RIPEMD-160 of FILE (standard input when absent or '-') in hex",
               &RunRipemd160}};

}  // namespace

}  // namespace kestrune
