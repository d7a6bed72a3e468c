// The login digest: the 27-character text that the log-in request carries in place of the
// password and that a connection-state file stores. The server computes the same text from its
// stored credentials and compares, so the fixed word and the character table are shared with it.
//
// Only the first 31 bytes of user name and password count, and only through their ASCII
// lower-case forms. Never fails. Runs on any thread (no shared state).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

inline constexpr std::size_t kLoginDigestLength = 27;
// Longest user name or password that takes part in the digest (the log-in dialog's limit).
inline constexpr std::size_t kLoginTextMaxLength = 31;

std::string MakeLoginDigest(std::string_view user, std::string_view password);

// The 64 characters a digest is written with.
std::string_view LoginDigestTable();

}  // namespace kestrune
