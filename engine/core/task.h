#pragma once
// Coroutine tasks for the game's awaited operations (HTTP replies, connection
// waits, delays).
//
// A Task starts when it is awaited or handed to Node::run. A task run by a
// node belongs to it: when the node leaves the tree or is freed, the task is
// destroyed at its suspension point, its locals (and the signal connections of
// whatever it awaits) go with it, and nothing resumes on freed memory.
// A task must not remove its own node synchronously; it calls queue_free().
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace vz {

namespace detail {
void report_task_exception(std::exception_ptr e);

struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto c = h.promise().continuation;
      return c ? c : std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };
  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  void unhandled_exception() noexcept { report_task_exception(std::current_exception()); }
};
}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::TaskPromiseBase {
    std::optional<T> value;
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    template <class U>
    void return_value(U&& v) {
      value.emplace(std::forward<U>(v));
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() { reset(); }

  bool done() const { return !h_ || h_.done(); }
  void start() {
    if (h_ && !h_.done()) h_.resume();
  }
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }

  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> cont) noexcept {
    h_.promise().continuation = cont;
    return h_;
  }
  T await_resume() {
    if (!h_ || !h_.promise().value) return T{};
    return std::move(*h_.promise().value);
  }

 private:
  Handle h_;
};

template <>
class [[nodiscard]] Task<void> {
 public:
  struct promise_type : detail::TaskPromiseBase {
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    void return_void() noexcept {}
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() { reset(); }

  bool done() const { return !h_ || h_.done(); }
  void start() {
    if (h_ && !h_.done()) h_.resume();
  }
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }

  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> cont) noexcept {
    h_.promise().continuation = cont;
    return h_;
  }
  void await_resume() const noexcept {}

 private:
  Handle h_;
};

}  // namespace vz
