/*
 * Registers the CLI's subcommands and dispatches to them. Each CliCommandRegistration appends its
 * command to one shared vector. main matches the first argument against the registered names and
 * runs the matching command with the remaining arguments. A std::exception that escapes a command
 * becomes a failure exit. PrintHelp lists the commands sorted by name, and CliUsageError prints a
 * message and the named command's usage line on stderr.
 */
#include "tools/cli/CliCommand.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace kestrune {

namespace {

// A function-local static is built on first call, so registration objects in other files find the
// vector ready whatever order static objects are constructed in.
std::vector<CliCommand>& Registry() {
  static std::vector<CliCommand> commands;
  return commands;
}

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "kestrune-cli %s - headless companion of the Kestrune/Quintarel Archive Player\n\n"
               "usage: kestrune-cli COMMAND [ARGS...]\n"
               "       kestrune-cli --help | --version\n\ncommands:\n",
               KESTRUNE_VERSION);
  // A copy is sorted so the registry keeps its registration order.
  std::vector<CliCommand> sorted = Registry();
  std::sort(sorted.begin(), sorted.end(),
            [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
  for (const CliCommand& c : sorted) {
    // Fields are printed with %.*s and an explicit length because a string view need not end in a
    // NUL.
    std::fprintf(out, "  %.*s %.*s\n      %.*s\n", int(c.name.size()), c.name.data(),
                 int(c.usage.size()), c.usage.data(), int(c.summary.size()), c.summary.data());
  }
}

}  // namespace

CliCommandRegistration::CliCommandRegistration(const CliCommand& command) {
  Registry().push_back(command);
}

const std::vector<CliCommand>& CliCommands() { return Registry(); }

int CliUsageError(std::string_view commandName, std::string_view message) {
  std::fprintf(stderr, "kestrune-cli %.*s: %.*s\n", int(commandName.size()), commandName.data(),
               int(message.size()), message.data());
  // An unknown name gets only the message line. Returning kCliUsage lets a command write "return
  // CliUsageError(...)" as its exit code.
  for (const CliCommand& c : Registry()) {
    if (c.name == commandName) {
      std::fprintf(stderr, "usage: kestrune-cli %.*s %.*s\n", int(c.name.size()), c.name.data(),
                   int(c.usage.size()), c.usage.data());
    }
  }
  return kCliUsage;
}

}  // namespace kestrune

using namespace kestrune;

int main(int argc, char** argv) {
  // A write past the file size limit then fails with EFBIG, which the commands report, instead of
  // ending the program before it can remove what it half wrote.
  std::signal(SIGXFSZ, SIG_IGN);
  // The program name is dropped; args[0] is the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fprintf(stderr, "kestrune-cli: missing command (try --help)\n");
    return kCliUsage;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    PrintHelp(stdout);
    return kCliOk;
  }
  if (args[0] == "--version") {
    std::printf("kestrune-cli %s\n", KESTRUNE_VERSION);
    return kCliOk;
  }
  // The first registered command with the name wins. subspan(1) drops the command name, so
  // "settings get A B" passes {"get", "A", "B"}.
  for (const CliCommand& c : Registry()) {
    if (c.name == args[0]) {
      try {
        return c.run(std::span<const std::string>(args).subspan(1));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrune-cli %s: %s\n", args[0].c_str(), e.what());
        return kCliFailed;
      }
    }
  }
  std::fprintf(stderr, "kestrune-cli: unknown command '%s' (try --help)\n", args[0].c_str());
  return kCliUsage;
}
