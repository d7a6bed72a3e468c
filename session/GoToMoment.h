// "Go to date and time...": where a moment of the recordings lies in the segment list. The row
// is the first one (in list order) whose segment holds the moment, start included and end
// excluded; the offset is the moment's distance from that row's start in milliseconds, the
// unit the player panel's waveform counts in. The list need not be sorted; a scan over
// 100,000 rows of the document takes milliseconds (rows far from the moment are passed over by
// their local ticks before any local-time conversion).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace kestrune {

class CKestrunePlay5Doc;

struct MomentRow {
  int64_t startSeconds = 0;  // calendar seconds (1970-01-01 UTC)
  uint32_t lengthMs = 0;
};

struct MomentPlace {
  size_t row = 0;
  uint32_t offsetMs = 0;
};

// `rowAt(i)` for i in [0, rowCount).
[[nodiscard]] std::optional<MomentPlace> FindMoment(size_t rowCount, const std::function<MomentRow(size_t)>& rowAt,
                                                    int64_t momentSeconds);
// Over the document's segment-list entries.
[[nodiscard]] std::optional<MomentPlace> FindMoment(const CKestrunePlay5Doc& document, int64_t momentSeconds);
// The same for a moment to the millisecond (milliseconds since 1970-01-01 UTC): a link's or a
// connection file's. The offset keeps the milliseconds.
[[nodiscard]] std::optional<MomentPlace> FindMomentMs(size_t rowCount, const std::function<MomentRow(size_t)>& rowAt,
                                                      int64_t momentMs);
[[nodiscard]] std::optional<MomentPlace> FindMomentMs(const CKestrunePlay5Doc& document, int64_t momentMs);

}  // namespace kestrune
