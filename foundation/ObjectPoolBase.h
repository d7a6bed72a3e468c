// The base of object pools: a reference-counted object that takes pooled objects back.
#pragma once

#include "foundation/RefCount.h"

namespace kestrune {

class PoolObject;

class ObjectPoolBase : public RefCount {
 public:
  const char* GetClassName() const override;
  // Puts `object` (one of this pool's) back into the free queue. False when the pool no
  // longer takes objects back; it has then dropped the object, which must delete itself.
  virtual bool Return(PoolObject* object) = 0;
};

}  // namespace kestrune
