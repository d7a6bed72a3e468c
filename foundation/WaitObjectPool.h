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

template <typename T>
class WaitObjectPool : public ObjectPoolBase {
  static_assert(std::is_base_of_v<PoolObject, T>, "pooled objects derive from PoolObject");

 public:
  WaitObjectPool() = default;

  ~WaitObjectPool() override {
    Disable();
    T* object = nullptr;
    bool timedOut = false;
    std::lock_guard<std::mutex> hold(m_ownedLock);
    while (m_free.Get(object, 0, timedOut)) {
      Forget(object);
      delete object;
    }
    for (T* out : m_owned) out->SetOwnerPool(nullptr);
    m_owned.clear();
  }

  // Enables the pool and adds `count` new objects to it. False when not all could be built
  // (those that were stay in the pool).
  [[nodiscard]] bool Create(uint32_t count) {
    m_free.Open();
    for (uint32_t i = 0; i < count; ++i) {
      T* object = nullptr;
      try {
        object = new T();
        std::lock_guard<std::mutex> hold(m_ownedLock);
        m_owned.push_back(object);
      } catch (...) {
        delete object;
        return false;
      }
      object->SetOwnerPool(this);
      if (!m_free.Put(object)) {
        // Disabled meanwhile: the object goes the way of any other returned late.
        object->SetOwnerPool(nullptr);
        std::lock_guard<std::mutex> hold(m_ownedLock);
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
    return m_free.Get(object, timeoutMs, timedOut) ? object : nullptr;
  }

  // Stops handing out objects once the free ones are gone and wakes every waiting Get.
  void Disable() { m_free.Close(); }

  bool Return(PoolObject* object) override {
    T* pooled = static_cast<T*>(object);
    if (m_free.Put(pooled)) return true;
    // Disabled: let go of it, so that it deletes itself rather than being lost.
    std::lock_guard<std::mutex> hold(m_ownedLock);
    Forget(pooled);
    return false;
  }

  [[nodiscard]] uint32_t GetFreeCount() const { return m_free.GetCount(); }

 private:
  // Caller holds m_ownedLock.
  void Forget(T* object) {
    auto it = std::find(m_owned.begin(), m_owned.end(), object);
    if (it != m_owned.end()) m_owned.erase(it);
  }

  Win32Queue4T<T*> m_free;
  std::mutex m_ownedLock;
  std::vector<T*> m_owned;
};
