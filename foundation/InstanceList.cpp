/*
 * Each link pushes itself onto the head and later unlinks itself, both under the list's lock,
 * adjusting count.
 */
#include "foundation/InstanceList.h"

namespace kestrune {

InstanceLink::InstanceLink(InstanceList& list) : list_(list) {
  std::lock_guard<std::mutex> hold(list_.lock);
  next_ = list_.head;
  if (next_ != nullptr) next_->prev_ = this;
  list_.head = this;
  ++list_.count;
}

InstanceLink::~InstanceLink() {
  std::lock_guard<std::mutex> hold(list_.lock);
  // A link without prev is the head.
  if (prev_ != nullptr) {
    prev_->next_ = next_;
  } else {
    list_.head = next_;
  }
  if (next_ != nullptr) next_->prev_ = prev_;
  --list_.count;
}

}  // namespace kestrune
