// kestrune-cli digest USER [PASSWORD]: the 27-character login digest that the player sends and
// stores in place of the password. Without PASSWORD it reads one line from standard input (not
// echoed on a terminal), as an argument is visible to other users of the machine.
#include <cstdio>
#include <string>

#include "credentials/LoginDigest.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliPassword.h"

namespace kestrune {

namespace {

constexpr std::string_view kName = "digest";

int RunDigest(std::span<const std::string> args) {
  if (args.empty() || args.size() > 2) return CliUsageError(kName, "expects a user name and a password");
  std::string password;
  if (args.size() == 2) {
    password = args[1];
  } else {
    const Result<std::string> read = CliReadPassword();
    if (!read) {
      std::fprintf(stderr, "kestrune-cli digest: %s\n", read.Reason().c_str());
      return kCliFailed;
    }
    password = *read;
  }
  std::printf("%s\n", MakeLoginDigest(args[0], password).c_str());
  return std::fflush(stdout) == 0 ? kCliOk : kCliFailed;
}

const CliCommandRegistration kReg{CliCommand{
    kName, "USER [PASSWORD]",
    "print the login digest of USER and PASSWORD; without PASSWORD one line is read from standard "
    "input (not echoed on a terminal): an argument is visible to other users of the machine",
    &RunDigest}};

}  // namespace

}  // namespace kestrune
