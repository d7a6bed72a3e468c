// A blocking pool of pre-built objects. Create builds them all at once; Get hands one out,
// waiting while all are taken, so a producer that outruns its consumer is held back instead
// of allocating; an object comes back through its own single Release (see PoolObject).
//
// The pool owns every object it built; one that is out is held by its taker. Get, Release of
// pooled objects and Disable may come from any thread. Disable (also done by the destructor)
// wakes every waiting Get, which then fails once no object is free. Objects still out when the
// pool is destroyed are cut loose: their final Release deletes them. No Get may still be
// waiting, and no pooled object may be released, while the destructor runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "foundation/ObjectPoolBase.h"
#include "foundation/PoolObject.h"
#include "foundation/TickCount.h"
#include "foundation/Win32Queue4T.h"

namespace kestrune {

template <typename T>
class WaitObjectPool : public ObjectPoolBase {
  static_assert(std::is_base_of_v<PoolObject, T>, "pooled objects derive from PoolObject");

 public:
  WaitObjectPool() = default;

  ~WaitObjectPool() override {
    Disable();
    T* object = nullptr;
    bool timedOut = false;
    std::lock_guard<std::mutex> hold(ownedLock_);
    while (free_.Get(object, 0, timedOut)) {
      Forget(object);
      delete object;
    }
    for (T* out : owned_) out->SetOwnerPool(nullptr);
    owned_.clear();
  }

  // Enables the pool and adds `count` new objects to it. False when not all could be built
  // (those that were stay in the pool).
  [[nodiscard]] bool Create(uint32_t count) {
    free_.Open();
    for (uint32_t i = 0; i < count; ++i) {
      T* object = nullptr;
      try {
        object = new T();
        std::lock_guard<std::mutex> hold(ownedLock_);
        owned_.push_back(object);
      } catch (...) {
        delete object;
        return false;
      }
      object->SetOwnerPool(this);
      if (!free_.Put(object)) {
        // Disabled meanwhile: the object goes the way of any other returned late.
        object->SetOwnerPool(nullptr);
        std::lock_guard<std::mutex> hold(ownedLock_);
        Forget(object);
        delete object;
        return false;
      }
    }
    return true;
  }

  // A free object, waiting up to `timeoutMs` (kInfiniteMs: without limit) while none is;
  // null on time-out, or at once when the pool is disabled and empty.
  [[nodiscard]] T* Get(uint32_t timeoutMs) {
    bool timedOut = false;
    return Get(timeoutMs, timedOut);
  }
  [[nodiscard]] T* Get(uint32_t timeoutMs, bool& timedOut) {
    T* object = nullptr;
    return free_.Get(object, timeoutMs, timedOut) ? object : nullptr;
  }

  // Stops handing out objects once the free ones are gone and wakes every waiting Get.
  void Disable() { free_.Close(); }

  bool Return(PoolObject* object) override {
    T* pooled = static_cast<T*>(object);
    if (free_.Put(pooled)) return true;
    // Disabled: let go of it, so that it deletes itself rather than being lost.
    std::lock_guard<std::mutex> hold(ownedLock_);
    Forget(pooled);
    return false;
  }

  [[nodiscard]] uint32_t GetFreeCount() const { return free_.GetCount(); }

 private:
  // Caller holds ownedLock_.
  void Forget(T* object) {
    auto it = std::find(owned_.begin(), owned_.end(), object);
    if (it != owned_.end()) owned_.erase(it);
  }

  Win32Queue4T<T*> free_;
  std::mutex ownedLock_;
  std::vector<T*> owned_;
};

}  // namespace kestrune
