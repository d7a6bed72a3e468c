// The PC key text: the key under which a connection-state file keeps its login digest, so that
// such a file reads back only on the machine that wrote it.
//
// It is a signed 32-bit decimal number derived from a keyed RIPEMD-160 of the machine id; the
// id itself is confidential and never appears in the text, in files or in messages. When the id
// cannot be read (missing, unreadable or empty file) the text is the "PcKeyFallback" key text;
// that is not reported. Runs on any thread.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// From /etc/machine-id.
std::string PcKeyText();

// From the machine id in the file at path (the first line, surrounding whitespace removed).
std::string PcKeyTextFromFile(const std::string& path);

// From a machine id already read; an empty id gives the fallback text.
std::string PcKeyTextFromId(std::string_view machineId);

}  // namespace kestrune
