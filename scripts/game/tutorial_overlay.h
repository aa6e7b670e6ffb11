#pragma once
// What the tutorial arena asks of its overlay: it only shows what it is
// given, and reports the pilot's wish to skip. The overlay scene's root
// implements it.
#include <string>

#include <glm/vec4.hpp>

#include "engine/core/signal.h"

namespace game {

class TutorialOverlay {
 public:
  virtual ~TutorialOverlay() = default;
  virtual void show_lesson(const std::string& title, const std::string& description) = 0;
  virtual void update_objective(const std::string& text) = 0;
  virtual void show_hint(const std::string& text) = 0;
  virtual void update_progress(float percent, const std::string& label_text = {}) = 0;
  virtual void show_completion() = 0;
  virtual void flash_screen(const glm::vec4& color = glm::vec4(1.0f)) = 0;
  // The pilot's energy, for the energy lesson's bar.
  virtual void update_energy(float current, float maximum) = 0;
  // Null for an overlay that cannot be skipped.
  virtual vz::Signal<>* skip_signal() = 0;
};

}  // namespace game
