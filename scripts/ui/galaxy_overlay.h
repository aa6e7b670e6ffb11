#pragma once
// A full-screen announcement of the galaxy just entered: name, type,
// operator, pilots and description over warp lines radiating from the
// centre. It goes after four seconds, or at the pilot's first click, touch,
// accept or cancel.
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"

namespace vz {
class Line2D;
class Tween;
}  // namespace vz

namespace game {

class GalaxyData;

class GalaxyOverlay : public vz::Control {
 public:
  static constexpr const char* SCENE = "scenes/ui/galaxy_overlay";
  static constexpr double AUTO_DISMISS_TIME = 4.0;
  static constexpr int BURST_LINES = 50;
  static constexpr int REFILL_BELOW = 30;
  static constexpr double REFILL_CHANCE = 0.3;
  static constexpr double ANIMATION_TIME = 0.3;

  GalaxyOverlay();

  std::shared_ptr<GalaxyData> galaxy;
  double auto_dismiss_time = AUTO_DISMISS_TIME;

  vz::Label* title_label = nullptr;
  vz::Label* name_label = nullptr;
  vz::Label* type_label = nullptr;
  vz::Label* operator_label = nullptr;
  vz::Label* pilots_label = nullptr;
  vz::Label* description_label = nullptr;
  vz::Control* warp_layer = nullptr;

  vz::Signal<> overlay_dismissed;

  static vz::Color type_color(int galaxy_type);

  void show_galaxy(std::shared_ptr<GalaxyData> galaxy_data, bool auto_dismiss = true);
  // Completes after the exit animation.
  vz::Task<> dismiss();
  int get_warp_line_count() const;
  bool is_exiting() const { return exiting_; }

  void _ready() override;
  void _process(double delta) override;
  void _input(vz::InputEvent& event) override;

 private:
  void _add_warp_line();
  void _animate(float to_alpha);
  std::shared_ptr<vz::Tween> animation_;
  int timer_generation_ = 0;
  bool exiting_ = false;
};

}  // namespace game
