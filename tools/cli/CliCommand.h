// Sub-commands of kestrune-cli. Each command lives in a file of its own and registers itself
// with a static CliCommandRegistration, so adding one touches no shared table.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// Exit codes shared by every sub-command.
inline constexpr int kCliOk = 0;
inline constexpr int kCliFailed = 1;
inline constexpr int kCliUsage = 2;

using CliRunFunction = int (*)(std::span<const std::string> args);

struct CliCommand {
  std::string_view name;
  std::string_view usage;    // arguments after the command name, one line
  std::string_view summary;  // what the command does, one line
  CliRunFunction run;
};

// Registers a command at static-initialisation time.
struct CliCommandRegistration {
  explicit CliCommandRegistration(const CliCommand& command);
};

const std::vector<CliCommand>& CliCommands();

// Prints "kestrune-cli NAME: MESSAGE" and the command's usage on standard error; returns kCliUsage.
int CliUsageError(std::string_view commandName, std::string_view message);

}  // namespace kestrune
