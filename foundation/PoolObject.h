// An object that belongs to a pool. Its final Release hands it back to the owner pool (after
// OnRecycle) instead of deleting it; an object made outside a pool, or one whose pool refused
// it or is gone, deletes itself instead (after OnDelete).
//
// A pooled object keeps its count across uses: Get hands it out as it came back, the taker
// calls Release exactly once, and since any count of zero or below recycles, every use ends
// with the object back in the pool. Keeping it longer needs an AddRef first; because the
// stored count sinks below zero with use, AddRef counts the taker's own reference as one
// whatever the stored count says, so AddRef + two Releases still recycle exactly once.
// Every live instance is linked into one process-wide list. AddRef/Release from any thread.
#pragma once

#include <atomic>
#include <cstddef>

#include "foundation/InstanceList.h"
#include "foundation/RefCountBase.h"

namespace kestrune {

class ObjectPoolBase;

class PoolObject : public RefCountBase, private InstanceLink {
 public:
  PoolObject();
  ~PoolObject() override;
  void OnFinalRelease() override;
  int32_t AddRef() override;
  const char* GetClassName() const override;
  // Called before the object goes back to its pool.
  virtual void OnRecycle();

  [[nodiscard]] ObjectPoolBase* GetOwnerPool() const { return ownerPool_.load(); }
  void SetOwnerPool(ObjectPoolBase* pool) { ownerPool_.store(pool); }

  // Live PoolObject objects in the process (leak checks).
  [[nodiscard]] static size_t GetInstanceCount();

 private:
  std::atomic<ObjectPoolBase*> ownerPool_{nullptr};
};

}  // namespace kestrune
