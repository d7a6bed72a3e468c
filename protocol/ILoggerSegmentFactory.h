// Makes and disposes of the segments that index items become. Segments are defined above the
// protocol layer, so the start-up code installs a factory (ClientDispatcher::SetSegmentFactory)
// and the connection thread builds each index item's segment through it.
// Called on the connection thread (New) and on whichever thread lets go of a segment that
// never reached its receiver (Delete). Implementations must be thread-safe and outlive every
// client that uses them.
#pragma once

#include <cstdint>

class ILoggerSegment;

class ILoggerSegmentFactory {
 public:
  virtual ~ILoggerSegmentFactory() = default;
  // A new segment for an index item; null when none can be made.
  virtual ILoggerSegment* NewLoggerSegment(int64_t startTicks, uint32_t durationMs, bool skim) = 0;
  // Destroys a segment of any kind that no receiver took over.
  virtual void DeleteSegment(ILoggerSegment* segment) = 0;
};
