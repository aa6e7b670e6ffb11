#pragma once
// Weak handle to a node: reads null once the node is freed. Use it for every
// non-owning link (targets, stations, carriers). It may be declared with a
// type that is only forward-declared; the type must be complete where a
// handle is set.
#include <memory>

#include "engine/core/connection.h"

namespace vz {

class Node;

template <class T>
class NodeRef {
 public:
  NodeRef() = default;
  NodeRef(T* node) { reset(node); }  // NOLINT: implicit from a pointer is the point
  void reset(T* node = nullptr) {
    ptr_ = node;
    life_ = node ? std::weak_ptr<void>(detail::node_life(static_cast<const Node*>(node))) : std::weak_ptr<void>();
  }
  T* get() const { return (ptr_ && !life_.expired()) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const T* other) const { return get() == other; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<void> life_;
};

}  // namespace vz
