// The simulator's command line: every option with its value, parsed and checked before the
// server starts, and the --help text that documents them.
// Failure: ParseSimOptions returns a one-line reason. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Result.h"

namespace kestrune {

// A host and port as given on the command line; the host is an IPv4 address or a name.
struct SimEndpoint {
  std::string host;
  uint16_t port = 0;
};

struct SimOptions {
  SimEndpoint listen{"127.0.0.1", 9020};
  bool httpGiven = false;
  SimEndpoint http;  // the email-settings page; by default the logger host, logger port + 2
  std::string portFile;
  uint32_t maxClients = 64;  // logged-in clients
  // A client that has not completed the handshake, or has begun a request and not completed
  // it, within this time is disconnected.
  double handshakeTimeoutS = 20;
  double requestTimeoutS = 60;
  std::string usersFile;
  std::string archivesDir;
  std::vector<std::string> syntheticArchives;  // NAME:COUNT
  double pingIntervalS = 0;
  double liveIntervalS = 0;
  std::string liveArchive;
  bool chatty = false;
  uint32_t seed = 0;
  bool seedGiven = false;
  uint32_t audioRateKBps = 0;  // 0: as fast as the connection takes it
  std::string emailSettingsFile;
  std::vector<std::string> faults;
  std::string makeDemoDir;
  uint32_t demoDays = 8;
  bool help = false;
  bool version = false;
};

Result<> ParseSimOptions(int argc, char** argv, SimOptions& out);

// "HOST:PORT"; the port may be 0 (any free port).
[[nodiscard]] bool ParseEndpoint(const std::string& text, SimEndpoint& out);

const char* SimHelpText();

}  // namespace kestrune
