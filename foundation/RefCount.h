// A reference-counted object that deletes itself (after OnDelete) on its final Release.
// Every live instance is linked into one process-wide list. AddRef/Release from any thread.
#pragma once

#include <cstddef>

#include "foundation/InstanceList.h"
#include "foundation/RefCountBase.h"

namespace kestrune {

class RefCount : public RefCountBase, private InstanceLink {
 public:
  RefCount();
  ~RefCount() override;
  void OnFinalRelease() override;
  const char* GetClassName() const override;

  // Live RefCount objects in the process (leak checks).
  [[nodiscard]] static size_t GetInstanceCount();
};

}  // namespace kestrune
