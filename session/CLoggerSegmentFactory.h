// The segment factory the RPC client uses for index items: each becomes a new CLoggerSegment;
// disposing deletes any kind of segment. Install it at start-up with
// ClientDispatcher::Instance().SetSegmentFactory(&CLoggerSegmentFactory::Instance()).
// Stateless and thread-safe; the instance is never destroyed.
#pragma once

#include "protocol/ILoggerSegmentFactory.h"

class CLoggerSegmentFactory : public ILoggerSegmentFactory {
 public:
  static CLoggerSegmentFactory& Instance();

  ILoggerSegment* NewLoggerSegment(int64_t startTicks, uint32_t durationMs, bool skim) override;
  void DeleteSegment(ILoggerSegment* segment) override;
};
