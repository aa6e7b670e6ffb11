#pragma once
// Audio, graphics and control settings on three tabs. Every change is
// applied at once and stored in the profile (which saves itself on each
// store), so leaving the screen loses nothing. The controls are filled
// from the profile before their change events are connected: opening the
// screen applies and stores nothing.
#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/ui/hslider.h"
#include "engine/ui/check_box.h"
#include "engine/ui/label.h"

namespace vz {
class Button;
class CheckBox;
class HSlider;
class OptionButton;
class Platform;
class TabContainer;
}  // namespace vz

namespace game {

class SettingsSource;

// Render scale and shadow atlas of a quality level (0 low .. 2 high).
struct QualityLevel {
  float render_scale;
  int shadow_atlas;
};
QualityLevel quality_level(int level);
void apply_quality(vz::Platform& os, int level);
// At start-up, once the profile has loaded: the stored quality and vertical
// sync take effect (the volumes are the audio manager's). Writes nothing.
void apply_stored_display_settings(vz::Platform& os, const SettingsSource& settings);

class SettingsMenu : public vz::Control {
 public:
  static constexpr const char* SCENE = "scenes/ui/settings";
  static constexpr const char* MAIN_MENU_SCENE = "scenes/ui/main_menu";
  static constexpr int VIBRATION_PULSE_MS = 100;

  SettingsMenu();

  vz::TabContainer* tabs = nullptr;
  vz::HSlider* music_slider = nullptr;
  vz::HSlider* sfx_slider = nullptr;
  vz::Label* music_value = nullptr;
  vz::Label* sfx_value = nullptr;
  vz::OptionButton* quality_option = nullptr;
  vz::CheckBox* vsync_box = nullptr;
  vz::CheckBox* particles_box = nullptr;
  vz::CheckBox* shadows_box = nullptr;
  vz::HSlider* sensitivity_slider = nullptr;
  vz::Label* sensitivity_value = nullptr;
  vz::CheckBox* invert_y_box = nullptr;
  vz::CheckBox* vibration_box = nullptr;
  vz::Button* back_button = nullptr;
  vz::Button* apply_button = nullptr;
  vz::Button* reset_button = nullptr;

  vz::Signal<> settings_changed;

  // Controls from the stored settings (no action runs).
  void load_settings();
  // What a change by the pilot does.
  void on_music_changed(double value);
  void on_sfx_changed(double value);
  void on_quality_selected(int index);
  void on_vsync_toggled(bool on);
  void on_vibration_toggled(bool on);
  void on_sensitivity_changed(double value);
  void apply();
  void reset();
  void back();

  void _ready() override;
  void _unhandled_input(vz::InputEvent& event) override;

 private:
  SettingsSource* _settings() const;
  void _store(const char* key, const vz::Variant& value);
  void _store_all();
  void _refresh_readouts();
  // The quality whose render scale and shadow atlas are in force.
  int _applied_quality = -1;
};

}  // namespace game
