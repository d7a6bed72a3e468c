#include "foundation/RefCountBase.h"

namespace kestrune {

RefCountBase::~RefCountBase() = default;

void RefCountBase::OnDelete() {}

void RefCountBase::OnFinalRelease() {}

int32_t RefCountBase::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t RefCountBase::Release() {
  // acq_rel: everything the releasing threads did happens before the final release.
  const int32_t count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count <= 0) OnFinalRelease();
  return count;
}

const char* RefCountBase::GetClassName() const { return "RefCountBase"; }

}  // namespace kestrune
