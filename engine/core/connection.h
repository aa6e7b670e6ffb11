#pragma once
// A handle to one signal connection. `Connection` is a plain handle: the
// connection lives on until disconnected, its owner node is freed or the
// signal goes. `ScopedConnection` disconnects when it is destroyed, so a
// member of that type ends the connection with the object that made it.
#include <memory>
#include <utility>

namespace vz {

class Node;

namespace detail {
struct SlotBase {
  bool active = true;
  bool has_owner = false;
  std::weak_ptr<void> owner;
  bool alive() const { return active && (!has_owner || !owner.expired()); }
};
const std::shared_ptr<void>& node_life(const Node* n);
}  // namespace detail

class Connection {
 public:
  Connection() = default;
  explicit Connection(std::weak_ptr<detail::SlotBase> s) : slot_(std::move(s)) {}
  void disconnect() {
    if (auto s = slot_.lock()) s->active = false;
    slot_.reset();
  }
  bool connected() const {
    auto s = slot_.lock();
    return s && s->alive();
  }

 private:
  std::weak_ptr<detail::SlotBase> slot_;
};

class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(Connection c) : c_(std::move(c)) {}  // NOLINT: taking over a connection is the point
  ScopedConnection(ScopedConnection&& o) noexcept : c_(std::exchange(o.c_, {})) {}
  ScopedConnection& operator=(ScopedConnection&& o) noexcept {
    if (this != &o) {
      c_.disconnect();
      c_ = std::exchange(o.c_, {});
    }
    return *this;
  }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ~ScopedConnection() { c_.disconnect(); }

  void disconnect() { c_.disconnect(); }
  bool connected() const { return c_.connected(); }
  // Gives up the scope: the connection lives on as a plain handle.
  Connection release() { return std::exchange(c_, {}); }

 private:
  Connection c_;
};

}  // namespace vz
