#pragma once
// Observer lists with typed arguments.
//
// A connection made with an owner node ends when that node is freed. Emitting
// works on a snapshot of the connections, so a handler may connect or
// disconnect (itself or others) while the signal is being emitted; a handler
// disconnected during an emit is not called afterwards in that emit.
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/connection.h"

namespace vz {

class Node;

template <class... A>
class SignalAwaiter;

template <class... A>
class Signal {
 public:
  using Handler = std::function<void(A...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  // Lives as long as the signal (or until disconnected).
  Connection connect(Handler fn) { return add(nullptr, std::move(fn)); }
  // Ends when `owner` is freed.
  Connection connect(const Node* owner, Handler fn) { return add(owner, std::move(fn)); }

  void disconnect(Connection& c) { c.disconnect(); }
  void disconnect_all() {
    for (auto& s : state_->slots) s->active = false;
    state_->slots.clear();
  }

  template <class... Args>
  void emit(Args&&... args) const {
    auto state = state_;  // the signal's owner may be freed by a handler
    auto snapshot = state->slots;
    for (auto& s : snapshot) {
      if (!s->alive()) continue;
      s->fn(args...);
    }
    state->purge();
  }

  std::size_t connection_count() const {
    std::size_t n = 0;
    for (auto& s : state_->slots) n += s->alive() ? 1 : 0;
    return n;
  }
  bool has_connections() const { return connection_count() > 0; }

  SignalAwaiter<A...> operator co_await() { return SignalAwaiter<A...>(*this); }

 private:
  struct Slot : detail::SlotBase {
    Handler fn;
  };
  struct State {
    std::vector<std::shared_ptr<Slot>> slots;
    void purge() {
      std::erase_if(slots, [](const std::shared_ptr<Slot>& s) { return !s->alive(); });
    }
  };

  Connection add(const Node* owner, Handler fn) {
    auto s = std::make_shared<Slot>();
    s->fn = std::move(fn);
    if (owner) {
      s->has_owner = true;
      s->owner = detail::node_life(owner);
    }
    state_->purge();
    state_->slots.push_back(s);
    return Connection(std::weak_ptr<detail::SlotBase>(s));
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// `co_await signal` suspends until the next emit and yields its arguments:
// nothing for Signal<>, the value for one argument, a tuple for several. If
// the awaiting coroutine is destroyed first, the connection goes with it.
template <class... A>
class SignalAwaiter {
 public:
  using Tuple = std::tuple<std::decay_t<A>...>;
  explicit SignalAwaiter(Signal<A...>& s) : sig_(&s) {}
  SignalAwaiter(const SignalAwaiter&) = delete;
  SignalAwaiter(SignalAwaiter&& o) noexcept : sig_(o.sig_) {}
  ~SignalAwaiter() { conn_.disconnect(); }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    conn_ = sig_->connect([this, h](A... args) mutable {
      result_.emplace(args...);
      conn_.disconnect();
      h.resume();
    });
  }
  auto await_resume() {
    if constexpr (sizeof...(A) == 0) {
      return;
    } else if constexpr (sizeof...(A) == 1) {
      return std::move(std::get<0>(*result_));
    } else {
      return std::move(*result_);
    }
  }

 private:
  Signal<A...>* sig_;
  Connection conn_;
  std::optional<Tuple> result_;
};

}  // namespace vz
