#pragma once
// A callable wrapper like std::function that also holds move-only callables
// (lambdas capturing a unique_ptr or a Task). It is itself move-only.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vz {

template <class Sig>
class UniqueFunction;

template <class T>
struct IsStdFunction : std::false_type {};
template <class Sig>
struct IsStdFunction<std::function<Sig>> : std::true_type {};

template <class R, class... A>
class UniqueFunction<R(A...)> {
 public:
  UniqueFunction() = default;
  UniqueFunction(std::nullptr_t) {}  // NOLINT: like std::function
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
                                              std::is_invocable_r_v<R, std::decay_t<F>&, A...>>>
  UniqueFunction(F&& f) {  // NOLINT: implicit from any callable is the point
    using Fn = std::decay_t<F>;
    if constexpr (std::is_pointer_v<Fn> || std::is_member_pointer_v<Fn> || IsStdFunction<Fn>::value) {
      if (!f) return;  // an empty std::function or a null pointer stays empty
    }
    impl_ = std::make_unique<Model<Fn>>(std::forward<F>(f));
  }
  UniqueFunction(UniqueFunction&&) noexcept = default;
  UniqueFunction& operator=(UniqueFunction&&) noexcept = default;

  explicit operator bool() const { return impl_ != nullptr; }
  R operator()(A... args) { return impl_->call(std::forward<A>(args)...); }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual R call(A... args) = 0;
  };
  template <class Fn>
  struct Model final : Concept {
    explicit Model(Fn&& fn) : f(std::move(fn)) {}
    explicit Model(const Fn& fn) : f(fn) {}
    R call(A... args) override { return f(std::forward<A>(args)...); }
    Fn f;
  };
  std::unique_ptr<Concept> impl_;
};

}  // namespace vz
