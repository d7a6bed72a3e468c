/*
 * Turns the command line into SimOptions in one pass. Each option is matched by name, its value is
 * taken from the next argument and checked by a strict number, seconds or HOST:PORT parser, and
 * the first bad argument stops the parse with a one-line reason. A repeated option overwrites its
 * earlier value, except --fault and --synthetic-archive, which collect every value given. The
 * email-settings address, whose default depends on --listen, is filled in only after all arguments
 * are read, so the order of --listen and --http does not matter. SimHelpText returns the usage
 * text printed for --help.
 */
#include "tools/sim/SimOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kestrune {

namespace {

// Accepts only plain decimal digits up to max. The first character is checked because strtoull
// would also take leading spaces, a plus sign or a minus sign, and "-1" would wrap to the largest
// value instead of failing. errno is cleared first because strtoull sets it only on overflow.
// Trailing text such as "12x" leaves end short of the terminator and fails. On failure out is left
// unchanged.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& out) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value > max) return false;
  out = value;
  return true;
}

// Accepts 0, or a finite number of seconds from 0.05 to 86400 (one day). "inf" and "nan", which
// strtod reads, fail the finiteness check, "0.01" is refused while "0" is kept, and trailing text
// fails as it does for numbers.
bool ParseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value) || value < 0 || value > 86400) return false;
  // Shorter periods would only flood the peer; 0 switches the feature off.
  if (value != 0 && value < 0.05) return false;
  out = value;
  return true;
}

}  // namespace

bool ParseEndpoint(const std::string& text, SimEndpoint& out) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  uint64_t port = 0;
  if (!ParseUnsigned(text.substr(colon + 1), 65535, port)) return false;
  out.host = text.substr(0, colon);
  out.port = static_cast<uint16_t>(port);
  return true;
}

// Scans argv from index 1, past the program name. --help and --version only set flags, so the
// arguments after them are still checked and a bad one still fails the parse.
Result<> ParseSimOptions(int argc, char** argv, SimOptions& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // False when the option is the last argument.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      // Advancing i here makes the loop skip the value, so a value such as "--chatty" is never
      // read as an option.
      into = argv[++i];
      return true;
    };
    // Built on every pass, though only options that take a value return it.
    const Failure noValue{option + " needs a value"};
    std::string v;
    if (option == "--help" || option == "-h") {
      out.help = true;
    } else if (option == "--version") {
      out.version = true;
    } else if (option == "--chatty") {
      out.chatty = true;
    } else if (option == "--listen" || option == "--http") {
      if (!value(v)) return noValue;
      SimEndpoint endpoint;
      if (!ParseEndpoint(v, endpoint)) {
        return Failure{option + " expects HOST:PORT, not '" + v + "'"};
      }
      // Both options share the endpoint check and differ only in where the result goes. --http
      // also records that it was given, so the derived default below does not overwrite it.
      if (option == "--listen") {
        out.listen = endpoint;
      } else {
        out.http = endpoint;
        out.httpGiven = true;
      }
    } else if (option == "--port-file") {
      if (!value(out.portFile)) return noValue;
    } else if (option == "--users") {
      if (!value(out.usersFile)) return noValue;
    } else if (option == "--archives") {
      if (!value(out.archivesDir)) return noValue;
    } else if (option == "--synthetic-archive") {
      if (!value(v)) return noValue;
      // Kept as given: the NAME:COUNT form is not checked here.
      out.syntheticArchives.push_back(v);
    } else if (option == "--live-archive") {
      if (!value(out.liveArchive)) return noValue;
    } else if (option == "--email-settings") {
      if (!value(out.emailSettingsFile)) return noValue;
    } else if (option == "--fault") {
      if (!value(v)) return noValue;
      // Each --fault adds one text; its meaning is not checked here.
      out.faults.push_back(v);
    } else if (option == "--make-demo") {
      if (!value(out.makeDemoDir)) return noValue;
    } else if (option == "--ping-interval" || option == "--live-interval") {
      if (!value(v)) return noValue;
      double seconds = 0;
      // Ping and live intervals may be 0, which leaves the feature off.
      if (!ParseSeconds(v, seconds)) {
        return Failure{option + " expects seconds (0, or 0.05 to 86400), not '" + v + "'"};
      }
      (option == "--ping-interval" ? out.pingIntervalS : out.liveIntervalS) = seconds;
    } else if (option == "--handshake-timeout" || option == "--request-timeout") {
      if (!value(v)) return noValue;
      double seconds = 0;
      // Time-outs must be positive: ParseSeconds accepts 0, so 0 is refused here, and the range in
      // the message starts at 0.05.
      if (!ParseSeconds(v, seconds) || seconds == 0) {
        return Failure{option + " expects seconds (0.05 to 86400), not '" + v + "'"};
      }
      (option == "--handshake-timeout" ? out.handshakeTimeoutS : out.requestTimeoutS) = seconds;
    } else if (option == "--max-clients" || option == "--seed" || option == "--audio-rate" ||
               option == "--demo-days") {
      if (!value(v)) return noValue;
      uint64_t number = 0;
      // Ranges: --demo-days 1 to 60, --max-clients 1 to UINT32_MAX, --seed and --audio-rate 0 to
      // UINT32_MAX, so every accepted value fits the uint32_t fields below. For example
      // "--max-clients 0" fails the minimum and "--demo-days 61" the maximum.
      const uint64_t max = option == "--demo-days" ? 60 : UINT32_MAX;
      const uint64_t min = option == "--max-clients" || option == "--demo-days" ? 1 : 0;
      if (!ParseUnsigned(v, max, number) || number < min) {
        return Failure{option + " expects a number from " + std::to_string(min) + " to " + std::to_string(max) +
                       ", not '" + v + "'"};
      }
      if (option == "--max-clients") out.maxClients = static_cast<uint32_t>(number);
      if (option == "--audio-rate") out.audioRateKBps = static_cast<uint32_t>(number);
      if (option == "--demo-days") out.demoDays = static_cast<uint32_t>(number);
      // seedGiven tells an explicit --seed 0 apart from no seed at all.
      if (option == "--seed") {
        out.seed = static_cast<uint32_t>(number);
        out.seedGiven = true;
      }
    } else {
      return Failure{"unknown option '" + option + "' (see --help)"};
    }
  }
  if (!out.httpGiven) {
    // A listen port of 65534 or 65535 plus 2 does not fit in 16 bits. That is an error only when
    // an email-settings file was given, that is when the page will be served.
    if (out.listen.port > 65533 && !out.emailSettingsFile.empty()) {
      return Failure{"the email-settings page cannot listen two ports above " + std::to_string(out.listen.port) +
                     "; give --http HOST:PORT"};
    }
    out.http.host = out.listen.host;
    out.http.port = out.listen.port == 0 ? 0 : static_cast<uint16_t>(out.listen.port + 2);
  }
  return {};
}

// Returns a raw string literal, which has static storage, so the pointer stays valid for the whole
// program.
const char* SimHelpText() {
  return R"(Usage: kestrune-logger-sim [OPTION...]
A logger server for the archive player: speaks the logger protocol on TCP, serves archives of
constant-bit-rate MP3 segments and the email-settings page. Logs one line per request on
standard error; once ready it prints "email settings on HOST:PORT" there when the page is
served, then "listening on HOST:PORT" (after writing --port-file). Stops cleanly on SIGINT or
SIGTERM.

Server:
  --listen HOST:PORT      address to listen on (default 127.0.0.1:9020); port 0 picks a free port,
                          read it from the "listening on" line or from --port-file
  --port-file FILE        write the logger port (first line) and, when the email-settings page
                          is served, its port (second line) to FILE once listening
  --max-clients N         clients logged in at once (default 64); while that many are, a new
                          connection is closed before the handshake reply, which the player
                          reports as refused, and a log-in beyond the limit is refused with
                          a result code
  --handshake-timeout S   disconnect a client that has not completed the handshake within S
                          seconds (default 20)
  --request-timeout S     disconnect a client that has begun a request and not sent the rest
                          of it within S seconds (default 60)
  --users FILE            lines "name:password[:archive,archive...]"; a user without archives
                          may open all; '#' starts a comment line. Without this option the one
                          user is demo:demo with every archive. Names compare without regard
                          to case, as the login digest does
  --archives DIR          every sub-folder of DIR is an archive (names of at most 31 bytes,
                          without '|'); each file YYYY-MM-DD_HH-MM-SS.mp3 in it (local start
                          time; "_skim" before ".mp3" marks a skim segment) is a constant-bit-
                          rate MPEG Layer III segment. Other files are skipped with a warning
  --synthetic-archive NAME:COUNT
                          add an index-only archive of COUNT one-minute segments ending now
                          (load tests); its audio requests fail with AudioError
  --audio-rate KB         send audio at most KB kilobytes (1000 bytes) per second per client
                          (default 0: as fast as the connection takes it)

Conversation:
  --ping-interval S       send Ping every S seconds (0 off, the default); a Pong that answers
                          an outstanding Ping does not stop an audio send
  --live-interval S       every S seconds add a segment to the live archive and announce it
                          with ArchiveIndexNewItem to the clients attached to it; the new
                          segment starts at that moment and replays the start of the archive's
                          newest file segment, at most S seconds of it (0 off, the default)
  --live-archive NAME     the live archive (default: the first archive by name)
  --chatty                send ArchiveStatus and ServerVersionResult at random points of the
                          conversation. ArchiveStatus carries the audio bytes of all archives,
                          the clients connected, the segments of all archives, the number of
                          archives and the client limit; ServerVersionResult the version
                          numbers of this program and 0
  --seed N                seed of the random choices of --chatty (default: from the clock)

Email settings page (HTTP/1.0, GET /getemail?user=U&pass=P):
  --email-settings FILE   serve the page with the lines of FILE ("+s=smtp.example.com",
                          "-t=587", ...; '#' lines and empty lines are skipped). The value of a
                          "p" line is the plain password; the page sends it scrambled with the
                          email-service key word. Without this option no page is served.
                          P may be the password itself or the user's login digest
  --http HOST:PORT        address of the page (default: the --listen host and port + 2, or a
                          free port when the logger port is 0)

Faults for tests (--fault may be given several times):
  --fault close-after:N   close the connection after N server messages
  --fault bad-tag-after:N after N server messages send one with a wrong field tag
  --fault bad-id-after:N  after N server messages send the message identifier 18
  --fault stall-after:N   after N server messages send nothing more, keeping the connection
                          open and reading requests
  --fault error-after:N   after N requests with a result (log-in, archive list, attach, index,
                          audio) refuse the next one with code 99 "Simulated failure" (audio
                          with AudioError)
  --fault long-text       result and error texts are 257 bytes (one over the limit)
  --fault long-archive-name
                          archive names in the list are 32 bytes (one over the limit)
  --fault long-audio      audio data pieces are 1101 bytes (one over the limit)
  --fault stall-handshake never answer the handshake (the connection is closed once the
                          handshake time-out has passed)
  --fault bad-magic       answer the handshake with a wrong magic word

Demo:
  --make-demo DIR         build a demo archive set in DIR and exit: three archives covering the
                          last days, segments of varied length, some skim, whose audio speaks
                          the time it was recorded every ten seconds (espeak-ng and lame), plus
                          DIR/users.txt and DIR/email-settings.txt. Then run
                          kestrune-logger-sim --archives DIR --users DIR/users.txt
                                              --email-settings DIR/email-settings.txt
  --demo-days N           days the demo covers (default 8)

  --help                  this text
  --version               the version
)";
}

}  // namespace kestrune
