// The Email Cue List Audio command's pieces that need no window: the message text listing the
// cue lines, the attachment's name, uniform line ends, and taking the values of the send
// dialog into the job.
//
// Window thread; the cue entries are read only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrune {

class CLoggerSegmentEntry;
class ISettings;
struct EmailJob;

// "m:ss.fff" under an hour ("%2.2d:%2.2d.%3.3d": 00:30.000), "h:mm:ss.fff" from an hour on
// (1:02:05.004).
std::string EmailDuration(uint64_t ms);

// CR LF becomes LF, then LF CR becomes LF, then every LF becomes CR LF.
std::string UniformLineEnds(std::string_view text);

// The start of the first cue line's segment as "%Y_%m_%d_%H_%M_%S" (2012_03_14_15_09_26);
// empty for an empty list.
std::string EmailAttachmentName(std::span<const CLoggerSegmentEntry* const> cueEntries);

// The message that lists the cue lines in order, each with its segment's start, its offset in
// the attachment and its length, and closes with where the player can be obtained. The archive
// name is left out when empty. Line ends are CR LF.
std::string ComposeEmailMessage(std::span<const CLoggerSegmentEntry* const> cueEntries,
                                std::string_view archiveName);

// The values the send dialog returns. saveFormat: 1 ".mp3", 0 ".ap3".
struct EmailSendForm {
  std::string recipient;
  std::string subject;
  std::string message;
  int saveFormat = 1;
};

// Why the dialog's values cannot be mailed: kLineBreakErrorText when the recipient or the
// subject holds a line break, kAddressErrorText when the recipient is not a plain address
// (EmailJob.h); empty when they can.
std::string_view EmailSendFormProblem(const EmailSendForm& form);

// Takes the dialog's values into the job (the message with uniform line ends) and remembers
// "Subject" and "SaveFormat" in the profile. False, with nothing changed, when
// EmailSendFormProblem names a problem, which the caller shows.
[[nodiscard]] bool AcceptEmailSendForm(EmailJob& job, const EmailSendForm& form, ISettings& settings);

}  // namespace kestrune
