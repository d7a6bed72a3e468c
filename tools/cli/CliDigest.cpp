// kestrune-cli digest USER PASSWORD: the 27-character login digest that the player sends and
// stores in place of the password.
#include <cstdio>
#include <string>

#include "app/credentials/LoginDigest.h"
#include "tools/cli/CliCommand.h"

namespace {

constexpr std::string_view kName = "digest";

int RunDigest(std::span<const std::string> args) {
  if (args.size() != 2) return CliUsageError(kName, "expects a user name and a password");
  std::printf("%s\n", MakeLoginDigest(args[0], args[1]).c_str());
  return std::fflush(stdout) == 0 ? kCliOk : kCliFailed;
}

const CliCommandRegistration kReg{
    CliCommand{kName, "USER PASSWORD", "print the login digest of USER and PASSWORD", &RunDigest}};

}  // namespace
