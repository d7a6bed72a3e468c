#include "foundation/PoolObject.h"

#include "foundation/ObjectPoolBase.h"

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
  if (ObjectPoolBase* pool = m_ownerPool.load()) {
    OnRecycle();
    if (pool->Return(this)) return;
    // The pool is shutting down and has let go of this object: nobody else will free it.
  }
  OnDelete();
  delete this;
}

const char* PoolObject::GetClassName() const { return "PoolObject"; }

size_t PoolObject::GetInstanceCount() { return PoolObjectInstances().Count(); }
