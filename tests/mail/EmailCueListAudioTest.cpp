// The message that lists the cue lines, its durations and line ends, the attachment's name,
// and taking the send dialog's values into the job.
#include "mail/EmailCueListAudio.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/MemorySettings.h"
#include "foundation/RelativeTime.h"
#include "mail/EmailJob.h"
#include "segments/CLoggerSegment.h"
#include "segments/CLoggerSegmentEntry.h"

using namespace kestrune;

namespace {

// The chained setters stop at the first that fails; EXPECT_TRUE records the failure but the value
// is still returned.
RelativeTime Start(int year, int month, int day, int hour, int minute, int second) {
  RelativeTime time;
  EXPECT_TRUE(time.SetYear(year) && time.SetMonth(month) && time.SetDay(day) && time.SetHour(hour) &&
              time.SetMinute(minute) && time.SetSecond(second));
  return time;
}

// Under an hour the text is minutes:seconds.milliseconds. From 3,600,000 ms an unpadded hour field
// is added, with no upper limit: 3,725,004 ms is 1 h 2 min 5 s 4 ms, giving "1:02:05.004", and
// 36,000,000,000 ms gives 10000 hours.
TEST(EmailCueListAudio, Durations) {
  const struct {
    uint64_t ms;
    const char* text;
  } cases[] = {
      {0, "00:00.000"},          {30'000, "00:30.000"},     {90'500, "01:30.500"},
      {3'599'999, "59:59.999"},  {3'600'000, "1:00:00.000"}, {3'725'004, "1:02:05.004"},
      {36'000'000'000, "10000:00:00.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(EmailDuration(c.ms), c.text) << c.ms;
}

// LF, LF CR, CR LF and CR LF CR each become one CRLF. Two LFs give two CRLFs, and a lone CR is
// left as it is.
TEST(EmailCueListAudio, LineEndsBecomeCrLf) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\nb", "a\r\nb"},   {"a\r\nb", "a\r\nb"},     {"a\n\rb", "a\r\nb"},    {"a\r\n\rb", "a\r\nb"},
      {"a\n\nb", "a\r\n\r\nb"}, {"a\rb", "a\rb"}, {"", ""}, {"\n", "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(UniformLineEnds(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(EmailCueListAudio, MessageListsTheCueLinesWithOffsetsAndDurations) {
  // The expected text is built from this year and from the weekday that FormatTime gives, so no
  // date is fixed in the strings.
  const int year = RelativeTime::GetBaseYear() - 1;
  const CLoggerSegment first(Start(year, 3, 14, 15, 9, 26), 600'000, false);
  const CLoggerSegment second(Start(year, 3, 15, 8, 0, 5), 600'000, true);
  // A stretch of the first segment and one of the second; the offset inside the segment does
  // not move the listed start.
  const CLoggerSegmentEntry a(&first, 10'000, 30'000, nullptr);
  const CLoggerSegmentEntry b(&second, 0, 90'500, nullptr);
  const std::vector<const CLoggerSegmentEntry*> cue = {&a, &b};
  const std::string y = std::to_string(year);
  const std::string dayA = FormatTime(first.GetStartTime(), "%a");
  const std::string dayB = FormatTime(second.GetStartTime(), "%a");

  EXPECT_EQ(ComposeEmailMessage(cue, "Studio A"),
            "The attached audio file includes the following time segment(s) from Kestrune archive 'Studio A':\r\n"
            "\r\n"
            "1: " + dayA + " Mar 14 15:09:26 " + y + ", starts at offset 00:00.000, duration 00:30.000\r\n"
            "2: " + dayB + " Mar 15 08:00:05 " + y + ", starts at offset 00:30.000, duration 01:30.500\r\n"
            "\r\n"
            "You may play the file using any MP3 player or download the Kestrune/Quintarel Archive Player, "
            "which also shows when each stretch was recorded and its notes, from the administrator of your "
            "Kestrune logger server.\r\n");
  // With an empty archive name, the quoted archive phrase is left out of the first sentence.
  const std::string withoutArchive = ComposeEmailMessage(cue, "");
  EXPECT_EQ(withoutArchive.rfind("The attached audio file includes the following time segment(s):\r\n\r\n1: ", 0), 0u);

  // The name is the first entry's segment start as year_MM_DD_HH_MM_SS. An empty cue list gives an
  // empty name and a message without numbered lines.
  EXPECT_EQ(EmailAttachmentName(cue), y + "_03_14_15_09_26");
  EXPECT_EQ(EmailAttachmentName({}), "");
  EXPECT_EQ(ComposeEmailMessage({}, "").find("1: "), std::string::npos);
}

// Accepting copies recipient, subject, message (with line ends made CRLF) and save format into the
// job, and stores the subject and SaveFormat in the settings.
TEST(EmailCueListAudio, SendFormGoesIntoTheJobAndSubjectAndFormatAreRemembered) {
  MemorySettings settings;
  EmailJob job;
  job.subject = "old";
  const EmailSendForm form{"editor@example.com", "Morning show", "Line one\nLine two\n", 0};
  ASSERT_TRUE(AcceptEmailSendForm(job, form, settings));
  EXPECT_EQ(job.recipient, "editor@example.com");
  EXPECT_EQ(job.subject, "Morning show");
  EXPECT_EQ(job.message, "Line one\r\nLine two\r\n");
  EXPECT_EQ(job.saveFormat, 0);
  EXPECT_EQ(settings.GetString("Email", "Subject", ""), "Morning show");
  EXPECT_EQ(settings.GetInt("Email", "SaveFormat", -1), 0);

  // A line break in the recipient or the subject gets the form refused. The job fields and the
  // stored subject stay as they were.
  for (const EmailSendForm& bad : {EmailSendForm{"editor@example.com\r\nBcc: x@example.com", "s", "m", 1},
                                   EmailSendForm{"editor@example.com", "s\nBcc: x@example.com", "m", 1}}) {
    EmailJob untouched = job;
    EXPECT_FALSE(AcceptEmailSendForm(untouched, bad, settings));
    EXPECT_EQ(untouched.recipient, job.recipient);
    EXPECT_EQ(untouched.subject, job.subject);
    EXPECT_EQ(settings.GetString("Email", "Subject", ""), "Morning show");
  }
}

}  // namespace
