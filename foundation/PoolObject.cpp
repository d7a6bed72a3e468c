#include "foundation/PoolObject.h"

#include "foundation/ObjectPoolBase.h"

namespace kestrune {

namespace {

InstanceList& PoolObjectInstances() {
  // Never destroyed: objects with static lifetime may unlink after other statics are gone.
  static InstanceList* list = new InstanceList;
  return *list;
}

}  // namespace

PoolObject::PoolObject() : InstanceLink(PoolObjectInstances()) {}

PoolObject::~PoolObject() = default;

void PoolObject::OnRecycle() {}

void PoolObject::OnFinalRelease() {
  if (ObjectPoolBase* pool = ownerPool_.load()) {
    OnRecycle();
    if (pool->Return(this)) return;
    // The pool is shutting down and has let go of this object: nobody else will free it.
  }
  OnDelete();
  delete this;
}

int32_t PoolObject::AddRef() {
  // A count of zero or below stands for the single reference of the current taker; a plain
  // increment would leave the object due for recycling on the next Release, while its taker
  // still holds it.
  std::atomic<int32_t>& count = RefCountValue();
  int32_t old = count.load();
  int32_t next = 0;
  do {
    next = old <= 0 ? 2 : old + 1;
  } while (!count.compare_exchange_weak(old, next));
  return next;
}

const char* PoolObject::GetClassName() const { return "PoolObject"; }

size_t PoolObject::GetInstanceCount() { return PoolObjectInstances().Count(); }

}  // namespace kestrune
