/*
 * Runs a tween by turning elapsed time into eased weights for its tweeners. The builder calls fill
 * steps_; step() then moves step_elapsed_ forward and hands it to update() on the tweeners of the
 * current step, which calls begin() once and then apply(). Finishing, a kill or the loss of a
 * bound owner clears valid_, and from then on step() returns false.
 */
#include "engine/core/tween.h"

#include <algorithm>
#include <cmath>

namespace vz {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Ease-in forms of each transition; the other eases are built from them.
double ease_in(Tween::TransitionType trans, double t) {
  switch (trans) {
    case Tween::TRANS_LINEAR: return t;
    case Tween::TRANS_SINE: return 1.0 - std::cos(t * kPi / 2.0);
    case Tween::TRANS_QUAD: return t * t;
    case Tween::TRANS_CUBIC: return t * t * t;
    case Tween::TRANS_QUART: return t * t * t * t;
    case Tween::TRANS_QUINT: return t * t * t * t * t;
    // At t = 0 the power is still about 0.001, so zero is returned outright to start without a
    // jump.
    case Tween::TRANS_EXPO: return t <= 0.0 ? 0.0 : std::pow(2.0, 10.0 * (t - 1.0));
    case Tween::TRANS_CIRC: return 1.0 - std::sqrt(std::max(0.0, 1.0 - t * t));
    case Tween::TRANS_BACK: {
      const double s = 1.70158;
      return t * t * ((s + 1.0) * t - s);
    }
    case Tween::TRANS_ELASTIC: {
      // The formula gives about -0.0005 at t = 0, so both ends are returned exactly.
      if (t <= 0.0 || t >= 1.0) return t;
      return -std::pow(2.0, 10.0 * (t - 1.0)) * std::sin((t - 1.075) * (2.0 * kPi) / 0.3);
    }
    case Tween::TRANS_BOUNCE: {
      double u = 1.0 - t;  // bounce is defined as an ease-out
      double out;
      if (u < 1.0 / 2.75) out = 7.5625 * u * u;
      else if (u < 2.0 / 2.75) { u -= 1.5 / 2.75; out = 7.5625 * u * u + 0.75; }
      else if (u < 2.5 / 2.75) { u -= 2.25 / 2.75; out = 7.5625 * u * u + 0.9375; }
      else { u -= 2.625 / 2.75; out = 7.5625 * u * u + 0.984375; }
      return 1.0 - out;
    }
  }
  return t;
}
}  // namespace

double Tween::interpolate(TransitionType trans, EaseType ease, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (ease) {
    case EASE_IN: return ease_in(trans, t);
    // Ease-out is ease-in turned half a circle: quad at 0.25 gives 1 - 0.75 * 0.75 = 0.4375.
    case EASE_OUT: return 1.0 - ease_in(trans, 1.0 - t);
    case EASE_IN_OUT:
      return t < 0.5 ? ease_in(trans, 2.0 * t) / 2.0 : 1.0 - ease_in(trans, 2.0 - 2.0 * t) / 2.0;
    case EASE_OUT_IN:
      return t < 0.5 ? (1.0 - ease_in(trans, 1.0 - 2.0 * t)) / 2.0 : 0.5 + ease_in(trans, 2.0 * t - 1.0) / 2.0;
  }
  return t;
}

void Tween::Tweener::update(double elapsed) {
  if (finished_) return;
  double local = elapsed - delay_;
  if (local < 0.0) return;
  if (!started_) {
    started_ = true;
    begin();
  }
  // This also keeps a zero duration away from the division below. With delay 1 and duration 2, an
  // elapsed time of 2 gives progress 0.5.
  if (duration_ <= 0.0 || local >= duration_) {
    apply(1.0);
    finished_ = true;
    return;
  }
  apply(Tween::interpolate(trans_, ease_, local / duration_));
}

namespace {
class IntervalTweener : public Tween::Tweener {
 public:
  explicit IntervalTweener(double d) { duration_ = d; }
};
// Its duration stays zero, so update() calls apply() once per loop, as soon as the delay has
// passed.
class CallbackTweener : public Tween::Tweener {
 public:
  explicit CallbackTweener(std::function<void()> fn) : fn_(std::move(fn)) {}

 protected:
  void apply(double) override {
    if (fn_) {
      auto fn = fn_;  // the callback may kill the tween that holds us
      fn();
    }
  }

 private:
  std::function<void()> fn_;
};
}  // namespace

Tween::Tween(std::weak_ptr<void> owner, bool bound) : owner_(std::move(owner)), bound_(bound) {}

Tween::Tweener& Tween::add(std::unique_ptr<Tweener> t) {
  // The defaults are copied here, so a later set_trans or set_ease on the tween affects only
  // tweeners added after it.
  t->trans_ = default_trans_;
  t->ease_ = default_ease_;
  // The first tweener opens a step even after parallel(), since there is none to join.
  bool join = !steps_.empty() && (parallel_all_ || join_next_);
  join_next_ = false;
  if (!join) steps_.emplace_back();
  steps_.back().push_back(std::move(t));
  return *steps_.back().back();
}

Tween::Tweener& Tween::tween_interval(double seconds) { return add(std::make_unique<IntervalTweener>(seconds)); }

Tween::Tweener& Tween::tween_callback(std::function<void()> fn) {
  return add(std::make_unique<CallbackTweener>(std::move(fn)));
}

Tween& Tween::set_parallel(bool on) {
  parallel_all_ = on;
  return *this;
}
Tween& Tween::parallel() {
  join_next_ = true;
  return *this;
}
Tween& Tween::chain() {
  join_next_ = false;
  parallel_all_ = false;
  return *this;
}
Tween& Tween::set_loops(int loops) {
  loops_ = loops;
  return *this;
}
Tween& Tween::set_trans(TransitionType t) {
  default_trans_ = t;
  return *this;
}
Tween& Tween::set_ease(EaseType e) {
  default_ease_ = e;
  return *this;
}

// Only clears the flag, so a callback can call it during step(), which checks the flag after each
// tweener. `finished` is not emitted.
void Tween::kill() { valid_ = false; }

bool Tween::step(double delta) {
  if (!valid_) return false;
  if (!owner_alive()) {
    valid_ = false;
    return false;
  }
  if (paused_) return true;
  if (steps_.empty()) {
    valid_ = false;
    finished.emit();
    return false;
  }
  double remaining = delta;
  // One frame can cross several steps; carry the leftover time over.
  for (int guard = 0; guard < 10000; ++guard) {
    auto& step = steps_[current_];
    double total = 0.0;
    for (auto& t : step) total = std::max(total, t->total());
    double to_end = total - step_elapsed_;
    // With delta 0.5, a step that has 0.2 left uses 0.2 and the next step gets the other 0.3.
    double use = std::min(remaining, std::max(0.0, to_end));
    step_elapsed_ += use;
    remaining -= use;
    for (std::size_t i = 0; i < step.size(); ++i) {
      step[i]->update(step_elapsed_);
      if (!valid_ || !owner_alive()) {
        valid_ = false;
        return false;
      }
    }
    if (step_elapsed_ + 1e-12 < total) return true;
    // Even with no time left, the following step is updated at zero elapsed, so an undelayed
    // callback there runs in this same call.
    ++current_;
    step_elapsed_ = 0.0;
    if (current_ >= steps_.size()) {
      ++loops_done_;
      // A loops_ of zero or less never ends the tween. If its steps all have zero length,
      // `remaining` never shrinks, and the guard is what ends the call.
      if (loops_ > 0 && loops_done_ >= loops_) {
        valid_ = false;
        finished.emit();
        return false;
      }
      current_ = 0;
      for (auto& s : steps_)
        for (auto& t : s) {
          // Clearing started_ makes begin() run again, so a tween_property tweener reads its
          // starting value anew in each loop.
          t->started_ = false;
          t->finished_ = false;
        }
      if (remaining <= 0.0) return true;
    }
  }
  return true;
}

}  // namespace vz
