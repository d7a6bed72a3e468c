// The texts of one row of the segment list and of the cue list (both lists show entries the
// same way): "Skim" ("Yes"/"No"), the weekday ("Sun".."Sat"), the date ("%m/%d/%Y"), the time
// ("%H:%M:%S" and " d" for daylight-saving time, else " s"), the length ("%H:%M:%S", hours
// counted on past 23) and the notes. The start shown is the segment's start plus the entry's
// offset rounded to whole seconds, in local time; the length is rounded to whole seconds too.
// A start that cannot be turned into local time leaves the weekday, date and time empty.
// Any thread (the C library's local-time functions only).
#pragma once

#include <string>

namespace kestrune {

class CLoggerSegmentEntry;

enum EntryColumn : int {
  kColumnSkim = 0,
  kColumnDay,
  kColumnDate,
  kColumnTime,
  kColumnDuration,
  kColumnNotes,
  kEntryColumnCount,
};

struct EntryRowText {
  std::string column[kEntryColumnCount];
  // The local date of the start shown (0 when it could not be broken down), for a window that
  // writes the date in its locale's form.
  int year = 0;
  int month = 0;
  int day = 0;
  bool skim = false;  // the row's image: a microphone for skim entries, else a loudspeaker
};

EntryRowText MakeEntryRowText(const CLoggerSegmentEntry& entry);

// The column headers: "Skim", "Day", "Date", "Time", "Duration", "Notes".
const char* EntryColumnHeader(int column);

}  // namespace kestrune
