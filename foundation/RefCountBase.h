// A reference count kept inside the object. It starts at 1; Release runs OnFinalRelease when
// the count drops to zero or below, and what that does is the class's decision: nothing here,
// delete the object (RefCount) or hand it back to its pool (PoolObject). AddRef and Release
// are atomic and may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace kestrune {

class RefCountBase {
 public:
  RefCountBase() = default;
  RefCountBase(const RefCountBase&) = delete;
  RefCountBase& operator=(const RefCountBase&) = delete;

  virtual ~RefCountBase();
  // Called just before the object deletes itself.
  virtual void OnDelete();
  // Called by Release when the count has dropped to zero or below.
  virtual void OnFinalRelease();
  // Returns the new count.
  virtual int32_t AddRef();
  // Returns the new count; the object may be gone when it is zero or below.
  virtual int32_t Release();
  virtual const char* GetClassName() const;

  [[nodiscard]] int32_t GetRefCount() const { return refCount_.load(); }

 protected:
  [[nodiscard]] std::atomic<int32_t>& RefCountValue() { return refCount_; }

 private:
  std::atomic<int32_t> refCount_{1};
};

}  // namespace kestrune
