#include "session/GoToMoment.h"

#include "session/CKestrunePlay5Doc.h"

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

MomentRow RowOf(const CKestrunePlay5Doc& document, size_t row) {
  const CLoggerSegmentEntry* entry = document.GetEntry(row);
  return MomentRow{entry->GetStartTime().GetTimeT(), entry->GetLength()};
}

}  // namespace

std::optional<MomentPlace> FindMoment(size_t rowCount, const std::function<MomentRow(size_t)>& rowAt,
                                      int64_t momentSeconds) {
  return Find(rowCount, rowAt, momentSeconds, 0);
}

std::optional<MomentPlace> FindMomentMs(size_t rowCount, const std::function<MomentRow(size_t)>& rowAt,
                                        int64_t momentMs) {
  // Floor division: a moment before 1970 keeps its milliseconds positive.
  int64_t seconds = momentMs / 1000;
  int64_t past = momentMs % 1000;
  if (past < 0) {
    past += 1000;
    --seconds;
  }
  return Find(rowCount, rowAt, seconds, static_cast<uint32_t>(past));
}

std::optional<MomentPlace> FindMoment(const CKestrunePlay5Doc& document, int64_t momentSeconds) {
  return FindMoment(
      document.GetSegmentCount(), [&document](size_t row) { return RowOf(document, row); }, momentSeconds);
}

std::optional<MomentPlace> FindMomentMs(const CKestrunePlay5Doc& document, int64_t momentMs) {
  return FindMomentMs(
      document.GetSegmentCount(), [&document](size_t row) { return RowOf(document, row); }, momentMs);
}
