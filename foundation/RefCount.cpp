#include "foundation/RefCount.h"

namespace kestrune {

namespace {

InstanceList& RefCountInstances() {
  // Never destroyed: objects with static lifetime may unlink after other statics are gone.
  static InstanceList* list = new InstanceList;
  return *list;
}

}  // namespace

RefCount::RefCount() : InstanceLink(RefCountInstances()) {}

RefCount::~RefCount() = default;

void RefCount::OnFinalRelease() {
  OnDelete();
  delete this;
}

const char* RefCount::GetClassName() const { return "RefCount"; }

size_t RefCount::GetInstanceCount() { return RefCountInstances().Count(); }

}  // namespace kestrune
