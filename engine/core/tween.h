#pragma once
// Property tweens: steps that run one after another, each step holding one or
// more tweeners that run in parallel. A tween bound to a node stops (without
// touching anything) once that node is freed.
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/signal.h"

namespace vz {

class Node;

class Tween {
 public:
  enum TransitionType {
    TRANS_LINEAR,
    TRANS_SINE,
    TRANS_QUINT,
    TRANS_QUART,
    TRANS_QUAD,
    TRANS_EXPO,
    TRANS_ELASTIC,
    TRANS_CUBIC,
    TRANS_CIRC,
    TRANS_BOUNCE,
    TRANS_BACK
  };
  enum EaseType { EASE_IN, EASE_OUT, EASE_IN_OUT, EASE_OUT_IN };

  // Maps linear progress t in [0,1] through a transition and ease.
  static double interpolate(TransitionType trans, EaseType ease, double t);

  class Tweener {
   public:
    virtual ~Tweener() = default;
    Tweener& set_trans(TransitionType t) {
      trans_ = t;
      return *this;
    }
    Tweener& set_ease(EaseType e) {
      ease_ = e;
      return *this;
    }
    Tweener& set_delay(double d) {
      delay_ = d;
      return *this;
    }
    double total() const { return delay_ + duration_; }
    // Advances to `elapsed` seconds since the step began.
    void update(double elapsed);

   protected:
    virtual void begin() {}
    virtual void apply(double /*weight*/) {}
    friend class Tween;
    double duration_ = 0.0;
    double delay_ = 0.0;
    TransitionType trans_ = TRANS_LINEAR;
    EaseType ease_ = EASE_IN_OUT;
    bool started_ = false;
    bool finished_ = false;
  };

  explicit Tween(std::weak_ptr<void> owner, bool bound);

  // Animates a value from `from` to `to` through `setter`.
  template <class T>
  Tweener& tween_method(std::function<void(T)> setter, T from, T to, double duration) {
    return add(std::make_unique<ValueTweener<T>>(nullptr, std::move(setter), from, to, duration));
  }
  // Animates from the value `getter` reads when the tweener starts.
  template <class T>
  Tweener& tween_property(std::function<T()> getter, std::function<void(T)> setter, T to, double duration) {
    return add(std::make_unique<ValueTweener<T>>(std::move(getter), std::move(setter), T{}, to, duration));
  }
  // Shorthand for a field of a node bound to this tween (the tween dies with it).
  template <class T>
  Tweener& tween_field(T* field, T to, double duration) {
    return tween_property<T>([field] { return *field; }, [field](T v) { *field = v; }, to, duration);
  }
  Tweener& tween_interval(double seconds);
  Tweener& tween_callback(std::function<void()> fn);

  // With parallel on, every tweener added joins the current step.
  Tween& set_parallel(bool on = true);
  // The next tweener joins the current step.
  Tween& parallel();
  // The next tweener starts a new step.
  Tween& chain();
  Tween& set_loops(int loops);
  Tween& set_trans(TransitionType t);
  Tween& set_ease(EaseType e);

  void kill();
  void pause() { paused_ = true; }
  void play() { paused_ = false; }
  bool is_running() const { return valid_ && !paused_; }
  bool is_valid() const { return valid_; }

  Signal<> finished;

  // Advances by `delta`; returns false once finished or killed.
  bool step(double delta);

 private:
  template <class T>
  class ValueTweener : public Tweener {
   public:
    ValueTweener(std::function<T()> getter, std::function<void(T)> setter, T from, T to, double duration)
        : getter_(std::move(getter)), setter_(std::move(setter)), from_(from), to_(to) {
      duration_ = duration;
    }

   protected:
    void begin() override {
      if (getter_) from_ = getter_();
    }
    void apply(double w) override { setter_(from_ + (to_ - from_) * static_cast<float>(w)); }

   private:
    std::function<T()> getter_;
    std::function<void(T)> setter_;
    T from_;
    T to_;
  };

  Tweener& add(std::unique_ptr<Tweener> t);
  bool owner_alive() const { return !bound_ || !owner_.expired(); }

  std::weak_ptr<void> owner_;
  bool bound_;
  std::vector<std::vector<std::unique_ptr<Tweener>>> steps_;
  std::size_t current_ = 0;
  double step_elapsed_ = 0.0;
  bool parallel_all_ = false;
  bool join_next_ = false;
  bool valid_ = true;
  bool paused_ = false;
  int loops_ = 1;
  int loops_done_ = 0;
  TransitionType default_trans_ = TRANS_LINEAR;
  EaseType default_ease_ = EASE_IN_OUT;
};

template <>
inline void Tween::ValueTweener<double>::apply(double w) {
  setter_(from_ + (to_ - from_) * w);
}

}  // namespace vz
