// kestrune-logger-sim: a logger server for the archive player, its demo and its tests.
// Exit status: 0 after a clean stop (SIGINT or SIGTERM) or --help, 1 when the server cannot
// start or the demo cannot be built, 2 for a bad command line.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/sim/SimArchives.h"
#include "tools/sim/SimDemo.h"
#include "tools/sim/SimEmailPage.h"
#include "tools/sim/SimLog.h"
#include "tools/sim/SimOptions.h"
#include "tools/sim/SimServer.h"
#include "tools/sim/SimUsers.h"

namespace kestrune {

namespace {

int Fail(const std::string& message) {
  SimLog("kestrune-logger-sim: %s", message.c_str());
  return 1;
}

// Written under another name and renamed, so a reader never sees half of it.
bool WritePortFile(const std::string& path, uint16_t port, uint16_t httpPort) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << port << "\n";
    if (httpPort != 0) out << httpPort << "\n";
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

Result<> LoadArchives(const SimOptions& options, const SimUsers& users, SimArchiveStore& store) {
  if (!options.archivesDir.empty()) {
    if (Result<> loaded = store.Load(options.archivesDir); !loaded) return loaded;
  }
  for (const std::string& spec : options.syntheticArchives) {
    const size_t colon = spec.rfind(':');
    char* end = nullptr;
    const unsigned long count = colon == std::string::npos ? 0 : std::strtoul(spec.c_str() + colon + 1, &end, 10);
    if (colon == std::string::npos || end == nullptr || *end != '\0' || count == 0 || count > 10'000'000) {
      return Failure{"--synthetic-archive expects NAME:COUNT with a COUNT from 1 to 10000000, not '" + spec + "'"};
    }
    if (Result<> added = store.AddSynthetic(spec.substr(0, colon), static_cast<uint32_t>(count)); !added) return added;
  }
  for (const SimUser& user : users.All())
    for (const std::string& archive : user.archives)
      if (!store.Exists(archive)) SimLog("warning: user %s lists archive '%s', which does not exist", user.name.c_str(), archive.c_str());
  return {};
}

}  // namespace

}  // namespace kestrune

using namespace kestrune;

int main(int argc, char** argv) {
  SimOptions options;
  if (const Result<> parsed = ParseSimOptions(argc, argv, options); !parsed) {
    std::fprintf(stderr, "kestrune-logger-sim: %s\n", parsed.Reason().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(SimHelpText(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kestrune-logger-sim %s\n", KESTRUNE_VERSION);
    return 0;
  }
  if (!options.makeDemoDir.empty()) return MakeDemoArchives(options.makeDemoDir, options.demoDays) ? 0 : 1;

  SimFaults faults;
  for (const std::string& spec : options.faults) {
    if (const Result<> parsed = ParseSimFault(spec, faults); !parsed) {
      std::fprintf(stderr, "kestrune-logger-sim: %s\n", parsed.Reason().c_str());
      return 2;
    }
  }

  signal(SIGPIPE, SIG_IGN);

  // While loading, SIGINT and SIGTERM end the program as they normally do.
  SimUsers users;
  if (!options.usersFile.empty()) {
    if (const Result<> loaded = users.Load(options.usersFile); !loaded) return Fail(loaded.Reason());
  }
  SimArchiveStore archives;
  if (const Result<> loaded = LoadArchives(options, users, archives); !loaded) return Fail(loaded.Reason());

  // Every thread started from here on inherits the blocked signals; the main thread takes
  // them with sigwait and shuts down in order.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  SimContext context{options, archives, users, faults};
  SimServer server(context);
  if (const Result<> started = server.Start(); !started) return Fail(started.Reason());
  SimEmailPage page(users);
  if (!options.emailSettingsFile.empty()) {
    if (const Result<> started = page.Start(options.emailSettingsFile, options.http); !started) {
      return Fail(started.Reason());
    }
  }
  // The port file first: whoever waits for the "listening on" line finds it complete.
  if (!options.portFile.empty() && !WritePortFile(options.portFile, server.Port(), page.Port())) {
    return Fail("cannot write the port file " + options.portFile);
  }
  if (page.Port() != 0) SimLog("email settings on %s:%u", options.http.host.c_str(), unsigned(page.Port()));
  SimLog("listening on %s:%u", options.listen.host.c_str(), unsigned(server.Port()));

  int signal = 0;
  sigwait(&stopSignals, &signal);
  SimLog("stopping (%s)", signal == SIGINT ? "SIGINT" : "SIGTERM");
  page.Stop();
  server.Stop();
  return 0;
}
