// A process-wide, lock-protected list of live objects of one kind. Objects link themselves in
// at construction and out at destruction through an InstanceLink base; the list is only
// counted (for leak checks), never walked by the program.
#pragma once

#include <cstddef>
#include <mutex>

namespace kestrune {

class InstanceLink;

struct InstanceList {
  std::mutex lock;
  InstanceLink* head = nullptr;
  size_t count = 0;

  [[nodiscard]] size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return count;
  }
};

class InstanceLink {
 protected:
  explicit InstanceLink(InstanceList& list);
  ~InstanceLink();
  InstanceLink(const InstanceLink&) = delete;
  InstanceLink& operator=(const InstanceLink&) = delete;

 private:
  InstanceList& list_;
  InstanceLink* prev_ = nullptr;
  InstanceLink* next_ = nullptr;
};

}  // namespace kestrune
