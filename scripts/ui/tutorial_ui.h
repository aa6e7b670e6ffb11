#pragma once
// The screen layer over the tutorial: the lesson panel (title and
// description, faded in and out), the current objective, a hint panel, the
// progress bar, a controls reference, the pilot's energy bar, a blinking
// continue prompt, full-screen flashes and the Skip button. It knows nothing
// of lessons: it shows what the tutorial arena hands it and reports Skip.
#include <memory>
#include <string>

#include "engine/ui/canvas_layer.h"
#include "engine/ui/control.h"
#include "scripts/game/tutorial_overlay.h"

namespace vz {
class Button;
class ColorRect;
class Label;
class PanelContainer;
class ProgressBar;
class Tween;
}  // namespace vz

namespace game {

class TutorialUI : public vz::CanvasLayer, public TutorialOverlay {
 public:
  static constexpr const char* SCENE = "scenes/ui/tutorial_ui";
  static constexpr vz::Color COLOR_BACKGROUND{0.0f, 0.0f, 0.1f, 0.85f};
  static constexpr vz::Color COLOR_BORDER{0.0f, 0.6f, 1.0f, 1.0f};
  static constexpr vz::Color COLOR_TEXT{0.7f, 0.9f, 1.0f, 1.0f};
  static constexpr vz::Color COLOR_HIGHLIGHT{0.0f, 1.0f, 0.5f, 1.0f};
  static constexpr vz::Color COLOR_WARNING{1.0f, 0.8f, 0.0f, 1.0f};
  static constexpr double LESSON_FADE_IN = 0.3, LESSON_HOLD = 3.0, LESSON_FADE_OUT = 0.5;
  static constexpr double HINT_FADE_IN = 0.3, HINT_HOLD = 8.0, HINT_FADE_OUT = 0.5;
  static constexpr double PULSE_TIME = 0.5;
  static constexpr double BLINK_HALF = 0.5;
  static constexpr double FLASH_TIME = 0.3;
  static constexpr const char* CONTINUE_TEXT = ">> PRESS ANY KEY TO CONTINUE <<";
  static constexpr const char* ENTER_TEXT = ">> PRESS ENTER TO CONTINUE <<";

  TutorialUI();
  ~TutorialUI() override;

  vz::Signal<> skip_requested;
  vz::Signal<> pause_requested;

  void show_lesson(const std::string& title, const std::string& description) override;
  void update_objective(const std::string& text) override;
  void show_hint(const std::string& text) override;
  void hide_hint();
  void update_progress(float percent, const std::string& label_text = {}) override;
  void show_continue_prompt();
  void hide_continue_prompt();
  void show_completion() override;
  void show_controls_reference();
  void hide_controls_reference();
  void flash_screen(const glm::vec4& color = glm::vec4(1.0f)) override;
  void update_energy(float current, float maximum) override;
  vz::Signal<>* skip_signal() override { return &skip_requested; }

  // The parts found by name on entering the tree (null when absent).
  vz::Control* lesson_panel = nullptr;
  vz::Label* title_label = nullptr;
  vz::Label* description_label = nullptr;
  vz::Label* objective_label = nullptr;
  vz::Control* hint_panel = nullptr;
  vz::Label* hint_label = nullptr;
  vz::ProgressBar* progress_bar = nullptr;
  vz::Label* progress_label = nullptr;
  vz::Control* controls_panel = nullptr;
  vz::Button* skip_button = nullptr;
  vz::Label* continue_prompt = nullptr;
  vz::ColorRect* energy_fill = nullptr;
  vz::Label* energy_label = nullptr;
  // The flashes still fading.
  int flash_count() const;

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _find_parts();
  void _apply_style();
  void _layout(glm::vec2 size);
  glm::vec2 get_viewport_size_or_default() const;
  glm::vec2 laid_out_{0.0f};
  std::shared_ptr<vz::Tween> lesson_fade_, objective_pulse_, hint_fade_, prompt_blink_;
};

// The overlay scene with every part it looks for.
std::unique_ptr<TutorialUI> build_tutorial_ui_scene();

}  // namespace game
