// One line per event on standard error, whole lines even when several client threads log at
// once. Never fails (a lost log line is not worth stopping the server for). Any thread.
#pragma once

#include <cstdarg>

namespace kestrune {

// printf-style; the newline is added.
void SimLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kestrune
