/*
 * Builds the text pieces of a cue-list audio mail: durations, an attachment name taken from the
 * first segment's start, and a message listing each segment with its offset in the joined audio.
 * It also takes the send dialog's values into the job once the recipient and subject pass their
 * checks. Message text leaves here with CR LF line ends, through UniformLineEnds.
 */
#include "mail/EmailCueListAudio.h"

#include <cstdio>

#include "foundation/BaseTime.h"
#include "foundation/ISettings.h"
#include "mail/EmailJob.h"
#include "segments/CLoggerSegmentEntry.h"

namespace kestrune {

namespace {

constexpr std::string_view kIntroduction = "The attached audio file includes the following time segment(s)";
constexpr std::string_view kClosing =
    "You may play the file using any MP3 player or download the Kestrune/Quintarel Archive Player, which "
    "also shows when each stretch was recorded and its notes, from the administrator of your Kestrune "
    "logger server.\n";

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  // Scans from `at`, copying the text between matches followed by the replacement; matches do not
  // overlap, so "\n\n" with from "\n" is replaced twice.
  for (size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out.append(to);
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

}  // namespace

std::string EmailDuration(uint64_t ms) {
  // For 3,725,004 ms: h 1, m 2, s 5, f 4, printed as 1:02:05.004; under an hour, 30,000 ms prints
  // as 00:30.000.
  const uint64_t h = ms / 3'600'000, m = ms / 60'000 % 60, s = ms / 1000 % 60, f = ms % 1000;
  char text[48];
  if (h >= 1) {
    std::snprintf(text, sizeof text, "%llu:%2.2u:%2.2u.%3.3u", static_cast<unsigned long long>(h), unsigned(m),
                  unsigned(s), unsigned(f));
  } else {
    std::snprintf(text, sizeof text, "%2.2u:%2.2u.%3.3u", unsigned(m), unsigned(s), unsigned(f));
  }
  return text;
}

std::string UniformLineEnds(std::string_view text) {
  std::string out(text);
  // CR LF is folded to LF first so that an existing CR LF does not become CR CR LF at the last
  // step; a lone CR is left as it is.
  ReplaceAll(out, "\r\n", "\n");
  ReplaceAll(out, "\n\r", "\n");
  ReplaceAll(out, "\n", "\r\n");
  return out;
}

std::string EmailAttachmentName(std::span<const CLoggerSegmentEntry* const> cueEntries) {
  if (cueEntries.empty() || cueEntries.front() == nullptr) return {};
  return FormatTime(cueEntries.front()->GetStartTime(), "%Y_%m_%d_%H_%M_%S");
}

std::string ComposeEmailMessage(std::span<const CLoggerSegmentEntry* const> cueEntries,
                                std::string_view archiveName) {
  std::string text(kIntroduction);
  if (!archiveName.empty()) text += " from Kestrune archive '" + std::string(archiveName) + "'";
  text += ":\n\n";
  uint64_t offsetMs = 0;
  int number = 0;
  // Null entries are skipped without taking a number or adding to the offset; with lengths of
  // 30,000 and 45,000 ms the second line starts at offset 00:30.000.
  for (const CLoggerSegmentEntry* entry : cueEntries) {
    if (entry == nullptr) continue;
    text += std::to_string(++number) + ": " + FormatTime(entry->GetStartTime(), "%C") + ", starts at offset " +
            EmailDuration(offsetMs) + ", duration " + EmailDuration(entry->GetLength()) + "\n";
    offsetMs += entry->GetLength();
  }
  text += "\n";
  text += kClosing;
  return UniformLineEnds(text);
}

std::string_view EmailSendFormProblem(const EmailSendForm& form) {
  if (HasLineBreak(form.recipient) || HasLineBreak(form.subject)) return kLineBreakErrorText;
  if (!IsMailAddress(form.recipient)) return kAddressErrorText;
  return {};
}

bool AcceptEmailSendForm(EmailJob& job, const EmailSendForm& form, ISettings& settings) {
  // The check runs before the job is touched, so a refused form leaves the job as it was.
  if (!EmailSendFormProblem(form).empty()) return false;
  job.recipient = form.recipient;
  job.subject = form.subject;
  job.message = UniformLineEnds(form.message);
  job.saveFormat = form.saveFormat;
  (void)StoreSubjectAndFormat(settings, job);  // a setting that cannot be kept is not reported
  return true;
}

}  // namespace kestrune
