#include "session/GoToMoment.h"

#include "foundation/AbsoluteTime.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/MomentTime.h"

namespace kestrune {

namespace {

// The moment as whole seconds and the milliseconds past them.
std::optional<MomentPlace> Find(size_t rowCount, const std::function<MomentRow(size_t)>& rowAt, int64_t momentSeconds,
                                uint32_t pastMs) {
  for (size_t row = 0; row < rowCount; ++row) {
    const MomentRow span = rowAt(row);
    if (momentSeconds < span.startSeconds) continue;
    // The true difference of two int64 values with moment >= start always fits unsigned; it
    // is checked in seconds before it is made milliseconds, so far-apart times cannot overflow.
    // A 59.5 s segment holds its 59th second but not its 60th.
    const uint64_t seconds = static_cast<uint64_t>(momentSeconds) - static_cast<uint64_t>(span.startSeconds);
    if (seconds > span.lengthMs / 1000) continue;
    const uint64_t offset = seconds * 1000 + pastMs;
    if (offset >= span.lengthMs) continue;
    return MomentPlace{row, static_cast<uint32_t>(offset)};
  }
  return std::nullopt;
}

constexpr int64_t kTicksPerMs = 10'000;
constexpr int64_t kDayTicks = 86'400'000 * kTicksPerMs;

// The document's rows for a moment of `momentSeconds`. A row's calendar seconds come from the C
// library's local-time conversion, some microseconds each: 100,000 rows would take a good part
// of a second. Rows whose local ticks (plain arithmetic) lie more than a day away from the
// moment's cannot hold it whatever the zone's shifts, and stand as rows that hold nothing.
std::function<MomentRow(size_t)> RowsNear(const CKestrunePlay5Doc& document, int64_t momentSeconds) {
  AbsoluteTime moment;
  const bool near = moment.SetTimeT(momentSeconds) && moment.GetTicks() != 0;
  const int64_t momentTicks = near ? moment.GetTicks() : 0;
  return [&document, near, momentTicks](size_t row) {
    const CLoggerSegmentEntry* entry = document.GetEntry(row);
    const RelativeTime start = entry->GetStartTime();
    const int64_t ticks = start.GetTicks();
    const int64_t reach = int64_t{entry->GetLength()} * kTicksPerMs + kDayTicks;
    if (near && ticks != 0 && (ticks - momentTicks > kDayTicks || momentTicks - ticks > reach)) return MomentRow{0, 0};
    return MomentRow{start.GetTimeT(), entry->GetLength()};
  };
}

}  // namespace

std::optional<MomentPlace> FindMoment(size_t rowCount, const std::function<MomentRow(size_t)>& rowAt,
                                      int64_t momentSeconds) {
  return Find(rowCount, rowAt, momentSeconds, 0);
}

std::optional<MomentPlace> FindMomentMs(size_t rowCount, const std::function<MomentRow(size_t)>& rowAt,
                                        int64_t momentMs) {
  // A moment before 1970 keeps its milliseconds positive.
  const int64_t seconds = moment_time::SecondsOf(momentMs);
  return Find(rowCount, rowAt, seconds, static_cast<uint32_t>(momentMs - seconds * 1000));
}

std::optional<MomentPlace> FindMoment(const CKestrunePlay5Doc& document, int64_t momentSeconds) {
  return FindMoment(document.GetSegmentCount(), RowsNear(document, momentSeconds), momentSeconds);
}

std::optional<MomentPlace> FindMomentMs(const CKestrunePlay5Doc& document, int64_t momentMs) {
  return FindMomentMs(document.GetSegmentCount(), RowsNear(document, moment_time::SecondsOf(momentMs)), momentMs);
}

}  // namespace kestrune
