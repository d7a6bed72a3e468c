#include "session/CLoggerSegmentFactory.h"

#include <new>

#include "session/CLoggerSegment.h"

CLoggerSegmentFactory& CLoggerSegmentFactory::Instance() {
  // Never destroyed: a connection thread may still make segments while statics go away.
  static CLoggerSegmentFactory* instance = new CLoggerSegmentFactory;
  return *instance;
}

ILoggerSegment* CLoggerSegmentFactory::NewLoggerSegment(int64_t startTicks, uint32_t durationMs, bool skim) {
  return new (std::nothrow) CLoggerSegment(startTicks, durationMs, skim);
}

void CLoggerSegmentFactory::DeleteSegment(ILoggerSegment* segment) { delete segment; }
