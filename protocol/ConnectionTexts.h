// What the user is told about a connection to a logger server, the same in the player's windows
// and on kestrune-cli's terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::connectiontext {

// The connection could not even be started (no such address, no socket).
inline constexpr const char* kNotStarted = "Connect failed! Check the connection parameters.";
// The server could not be reached.
inline constexpr const char* kConnectFailed = "Connect failed. Please check the server address and port.";
inline constexpr const char* kLost = "The connection to the server was lost! Please reconnect.";
inline constexpr const char* kRefused =
    "The server refused the connection! The server connection limit was reached, please try again later.";
// The log-in succeeded and lists no archive the user may open.
inline constexpr const char* kNoArchives =
    "No archives found! Archives may be inactive or you do not have access rights to the active archives.";

// A reply that refuses a request: its message and its code as a signed number, "MESSAGE (CODE)".
// A terminal's caller escapes the message first.
[[nodiscard]] std::string Reply(uint32_t code, std::string_view message);

}  // namespace kestrune::connectiontext
