/*
 * Formats a refusing reply as its message followed by its code in parentheses.
 */
#include "protocol/ConnectionTexts.h"

namespace kestrune::connectiontext {

std::string Reply(uint32_t code, std::string_view message) {
  // The cast makes code 4294967295 print as "(-1)".
  return std::string(message) + " (" + std::to_string(static_cast<int32_t>(code)) + ")";
}

}  // namespace kestrune::connectiontext
