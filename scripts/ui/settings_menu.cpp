/*
 * Shows the player's settings in three tabs and writes each change to the profile as it is made,
 * with quality and vertical sync also going straight to the platform. load_settings fills the
 * controls silently, and the signals are connected after that, so opening the screen stores
 * nothing. Volumes and sensitivity are stored as factors but shown on sliders in hundredths, so
 * values are multiplied by 100 on the way in and divided on the way out. The display settings can
 * also be applied without the menu, through the same readers and defaults.
 */
#include "scripts/ui/settings_menu.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/core/variant.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/option_button.h"
#include "engine/ui/slider.h"
#include "engine/ui/tab_container.h"
#include "engine/ui/hslider.h"
#include "engine/ui/check_box.h"
#include "engine/ui/center_container.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/vbox_container.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"
#include "scripts/services/player_data.h"
#include "scripts/services/settings_source.h"
#include "scripts/services/ui_sounds.h"
#include "scripts/services/volume_settings.h"
#include "scripts/ui/screen_kit.h"

namespace game {

namespace {

// The index is the stored quality and also the item index in the menu, so this table and the names
// below must keep the same order and length. Level 1 means a render scale of 0.75 and a shadow
// atlas of 2048.
constexpr std::array<QualityLevel, 3> QUALITY_LEVELS{{{0.5f, 1024}, {0.75f, 2048}, {1.0f, 4096}}};
constexpr std::array<const char*, 3> QUALITY_NAMES{"Low", "Medium", "High"};

// Defaults in stored units, not slider units: 0.7 here is 70 on the slider. They serve both as
// fallbacks for absent values and as the targets of reset.
constexpr double DEFAULT_MUSIC = 0.7;
constexpr double DEFAULT_SFX = 1.0;
constexpr int DEFAULT_QUALITY = 2;
constexpr double DEFAULT_SENSITIVITY = 1.0;

const PlayerData::SettingRange& range_of(const char* key) {
  // Compares the text of the keys, not their addresses. A key missing from the table gets the
  // first range, so a new number setting needs its own entry there.
  for (const auto& r : PlayerData::SETTING_RANGES)
    if (std::string_view(r.key) == key) return r;
  return PlayerData::SETTING_RANGES[0];
}

// Reads a number and clamps it to its key's range, so an out-of-range value in the profile cannot
// reach a slider or the platform. Without a source, or with a value of another type, the fallback
// is returned as given.
double number_setting(const SettingsSource* s, const char* key, double fallback) {
  if (!s) return fallback;
  vz::Variant v = s->get_setting(key, fallback);
  if (!v.is_number()) return fallback;
  const auto& r = range_of(key);
  return std::clamp(v.get<double>(), r.low, r.high);
}

// A stored value that is not a boolean, such as 1, gives the fallback.
bool flag_setting(const SettingsSource* s, const char* key, bool fallback) {
  if (!s) return fallback;
  vz::Variant v = s->get_setting(key, fallback);
  return v.is_boolean() ? v.get<bool>() : fallback;
}

int quality_setting(const SettingsSource* s) {
  // The level is read as a number and rounded, so a stored 1.0 or 1.2 gives level 1; a plain cast
  // would turn 1.9 into 1 instead of 2.
  return static_cast<int>(std::lround(number_setting(s, "quality", DEFAULT_QUALITY)));
}

std::unique_ptr<vz::HSlider> slider(const std::string& name, double lo, double hi, double step) {
  auto s = std::make_unique<vz::HSlider>(name);
  s->min_value = lo;
  s->max_value = hi;
  s->step = step;
  s->custom_minimum_size = {320, 24};
  s->size_flags_horizontal = vz::Control::SIZE_EXPAND_FILL;
  return s;
}

std::unique_ptr<vz::HBoxContainer> row(const std::string& name, const std::string& title) {
  auto r = std::make_unique<vz::HBoxContainer>(name);
  r->add_theme_constant_override("separation", 16);
  auto l = look::label(name + "Label", title, 18);
  // A shared minimum width for the titles lines up the controls of the rows below one another.
  l->custom_minimum_size = {200, 0};
  r->add_child(std::move(l));
  return r;
}

// A tab's page: its rows with some room around them.
std::unique_ptr<vz::MarginContainer> tab_page(const std::string& name, vz::VBoxContainer*& rows) {
  auto page = std::make_unique<vz::MarginContainer>(name);
  for (const char* side : {"margin_left", "margin_right", "margin_top", "margin_bottom"})
    page->add_theme_constant_override(side, 18);
  auto box = std::make_unique<vz::VBoxContainer>(name + "Rows");
  box->add_theme_constant_override("separation", 14);
  // rows is handed back as a borrowed pointer: the page owns the box, so the caller may add to it
  // for as long as the page lives, even after moving the page into the tabs.
  rows = page->add_child(std::move(box));
  return page;
}

}  // namespace

// Clamps before indexing, so -1 gives the lowest level and 7 the highest instead of reading
// outside the table.
QualityLevel quality_level(int level) {
  return QUALITY_LEVELS[static_cast<std::size_t>(std::clamp(level, 0, 2))];
}

void apply_quality(vz::Platform& os, int level) {
  const QualityLevel q = quality_level(level);
  os.render_scale = q.render_scale;
  os.shadow_atlas_size = q.shadow_atlas;
}

// Brings the platform in line with the profile without needing the menu. An empty profile gives
// quality 2 and vertical sync on, the same values that load_settings would show.
void apply_stored_display_settings(vz::Platform& os, const SettingsSource& settings) {
  apply_quality(os, quality_setting(&settings));
  os.vsync = flag_setting(&settings, "vsync", true);
}

// Builds the controls with no values and no signals; both follow in _ready. Parents are filled
// before they are moved into their own parent, and the fields keep plain pointers to widgets that
// the tree owns.
SettingsMenu::SettingsMenu() : vz::Control("SettingsMenu") {
  set_process_input(true);
  full_rect = true;
  look::add_background(*this);

  auto center = std::make_unique<vz::CenterContainer>("Center");
  center->full_rect = true;
  auto box = std::make_unique<vz::VBoxContainer>("Box");
  box->add_theme_constant_override("separation", 16);
  auto title = look::label("Title", "SETTINGS", 36, look::ACCENT);
  title->horizontal_alignment = vz::Label::Align::CENTER;
  box->add_child(std::move(title));

  auto t = std::make_unique<vz::TabContainer>("Tabs");
  t->custom_minimum_size = {640, 300};
  t->font_size = 18;

  vz::VBoxContainer* audio = nullptr;
  auto audio_page = tab_page("Audio", audio);
  {
    auto r = row("Music", "Music volume");
    // Volumes run from 0 to 100 in steps of 1, so a stored 0.7 sits at 70.
    music_slider = r->add_child(slider("MusicSlider", 0, 100, 1));
    music_value = r->add_child(look::label("MusicValue", "", 18));
    audio->add_child(std::move(r));
    auto e = row("Effects", "Effects volume");
    sfx_slider = e->add_child(slider("SfxSlider", 0, 100, 1));
    sfx_value = e->add_child(look::label("SfxValue", "", 18));
    audio->add_child(std::move(e));
  }
  t->add_child(std::move(audio_page));

  vz::VBoxContainer* graphics = nullptr;
  auto graphics_page = tab_page("Graphics", graphics);
  {
    auto r = row("Quality", "Quality");
    auto q = std::make_unique<vz::OptionButton>("QualityOption");
    // The item id equals the index, and both are the quality level that gets stored.
    for (int i = 0; i < 3; ++i) q->add_item(QUALITY_NAMES[static_cast<std::size_t>(i)], i);
    q->custom_minimum_size = {200, 36};
    quality_option = r->add_child(std::move(q));
    graphics->add_child(std::move(r));
    vsync_box = graphics->add_child(std::make_unique<vz::CheckBox>("VsyncBox", "Vertical sync"));
    particles_box = graphics->add_child(std::make_unique<vz::CheckBox>("ParticlesBox", "Particles"));
    shadows_box = graphics->add_child(std::make_unique<vz::CheckBox>("ShadowsBox", "Shadows"));
  }
  t->add_child(std::move(graphics_page));

  vz::VBoxContainer* controls = nullptr;
  auto controls_page = tab_page("Controls", controls);
  {
    // The slider's ends come from the range that number_setting clamps to, so the slider cannot
    // produce a value that the next load would change.
    const auto& r = range_of("sensitivity");
    auto s = row("Sensitivity", "Sensitivity");
    sensitivity_slider = s->add_child(slider("SensitivitySlider", r.low * 100, r.high * 100, 1));
    sensitivity_value = s->add_child(look::label("SensitivityValue", "", 18));
    controls->add_child(std::move(s));
    invert_y_box = controls->add_child(std::make_unique<vz::CheckBox>("InvertYBox", "Invert Y axis"));
    vibration_box = controls->add_child(std::make_unique<vz::CheckBox>("VibrationBox", "Vibration"));
  }
  t->add_child(std::move(controls_page));
  tabs = box->add_child(std::move(t));

  auto buttons = std::make_unique<vz::HBoxContainer>("Buttons");
  buttons->add_theme_constant_override("separation", 16);
  buttons->alignment = vz::BoxContainer::Alignment::CENTER;
  back_button = buttons->add_child(look::button("BackButton", "BACK"));
  apply_button = buttons->add_child(look::button("ApplyButton", "APPLY"));
  reset_button = buttons->add_child(look::button("ResetButton", "RESET"));
  box->add_child(std::move(buttons));
  center->add_child(std::move(box));
  add_child(std::move(center));
}

// Finds the profile by node name and asks it for the settings interface. Null outside a tree or
// without such a node; reading then falls back to defaults and _store does nothing.
SettingsSource* SettingsMenu::_settings() const {
  return get_tree() ? dynamic_cast<SettingsSource*>(get_tree()->get_root()->find_child(PlayerData::SERVICE_NAME, false))
                    : nullptr;
}

void SettingsMenu::_ready() {
  load_settings();
  // Only now: filling the controls above ran no action.
  music_slider->value_changed.connect(this, [this](double v) { on_music_changed(v); });
  sfx_slider->value_changed.connect(this, [this](double v) { on_sfx_changed(v); });
  quality_option->item_selected.connect(this, [this](int i) { on_quality_selected(i); });
  vsync_box->toggled.connect(this, [this](bool on) { on_vsync_toggled(on); });
  // Particles, shadows and the inverted axis are merely stored here; this screen has nothing to
  // switch for them at once.
  particles_box->toggled.connect(this, [this](bool on) { _store("particles", on); });
  shadows_box->toggled.connect(this, [this](bool on) { _store("shadows", on); });
  sensitivity_slider->value_changed.connect(this, [this](double v) { on_sensitivity_changed(v); });
  invert_y_box->toggled.connect(this, [this](bool on) { _store("invert_y", on); });
  vibration_box->toggled.connect(this, [this](bool on) { on_vibration_toggled(on); });
  back_button->pressed.connect(this, [this] { back(); });
  apply_button->pressed.connect(this, [this] { apply(); });
  reset_button->pressed.connect(this, [this] { reset(); });
  back_button->grab_focus();
}

// Fills the controls from the profile through the setters that raise no signal, so a load is not
// mistaken for a change by the player. With no profile the defaults are shown.
void SettingsMenu::load_settings() {
  const SettingsSource* s = _settings();
  music_slider->set_value_no_signal(number_setting(s, "music_volume", DEFAULT_MUSIC) * 100.0);
  sfx_slider->set_value_no_signal(number_setting(s, "sfx_volume", DEFAULT_SFX) * 100.0);
  quality_option->select(quality_setting(s));
  vsync_box->set_pressed(flag_setting(s, "vsync", true), false);
  particles_box->set_pressed(flag_setting(s, "particles", true), false);
  shadows_box->set_pressed(flag_setting(s, "shadows", true), false);
  sensitivity_slider->set_value_no_signal(number_setting(s, "sensitivity", DEFAULT_SENSITIVITY) * 100.0);
  invert_y_box->set_pressed(flag_setting(s, "invert_y", false), false);
  vibration_box->set_pressed(flag_setting(s, "vibration", true), false);
  // Takes the shown level as the one in force, without touching the platform, so picking the same
  // level again causes no second apply_quality.
  _applied_quality = quality_option->get_selected();
  _refresh_readouts();
}

void SettingsMenu::_refresh_readouts() {
  music_value->text = fmt::format("{}%", static_cast<int>(music_slider->get_value()));
  sfx_value->text = fmt::format("{}%", static_cast<int>(sfx_slider->get_value()));
  // Slider units become the factor with one decimal: 150 reads 1.5.
  sensitivity_value->text = fmt::format("{:.1f}", sensitivity_slider->get_value() / 100.0);
}

void SettingsMenu::_store(const char* key, const vz::Variant& value) {
  if (SettingsSource* s = _settings()) s->set_setting(key, value);
}

void SettingsMenu::on_music_changed(double value) {
  _refresh_readouts();
  auto* audio = get_tree() ? dynamic_cast<VolumeSettings*>(get_tree()->get_root()->find_child(UiSounds::NODE_NAME, false))
                           : nullptr;
  // The audio manager stores what it applies; without one the profile still gets it.
  if (audio) audio->set_music_volume(value / 100.0);
  else _store("music_volume", std::clamp(value / 100.0, 0.0, 1.0));
}

void SettingsMenu::on_sfx_changed(double value) {
  _refresh_readouts();
  auto* audio = get_tree() ? dynamic_cast<VolumeSettings*>(get_tree()->get_root()->find_child(UiSounds::NODE_NAME, false))
                           : nullptr;
  // The same choice as for the music: the audio manager when there is one, otherwise the profile,
  // clamped to 0 to 1.
  if (audio) audio->set_sfx_volume(value / 100.0);
  else _store("sfx_volume", std::clamp(value / 100.0, 0.0, 1.0));
  // Comes after the new volume has been handed over, so the click can serve as a sample of that
  // level.
  play_ui_sound(this, "ui_click");
}

// Stores the level even when it is unchanged, but sets the platform on a real change alone. Going
// from 2 to 0 writes a scale of 0.5 and an atlas of 1024; picking 0 again stops at the comparison.
void SettingsMenu::on_quality_selected(int index) {
  index = std::clamp(index, 0, 2);
  _store("quality", index);
  if (index == _applied_quality) return;
  _applied_quality = index;
  apply_quality(get_tree()->os(), index);
}

// Takes effect at once, without waiting for the apply button.
void SettingsMenu::on_vsync_toggled(bool on) {
  _store("vsync", on);
  get_tree()->os().vsync = on;
}

void SettingsMenu::on_vibration_toggled(bool on) {
  _store("vibration", on);
  // A short pulse as a sample when vibration is turned on, on mobile devices alone; turning it off
  // stays silent.
  if (on && get_tree()->os().has_feature("mobile")) get_tree()->os().vibrate_handheld(VIBRATION_PULSE_MS);
}

void SettingsMenu::on_sensitivity_changed(double value) {
  _refresh_readouts();
  _store("sensitivity", value / 100.0);
}

// Writes the state of the nine controls, in stored units. The handlers have stored single changes
// already; this also puts values in the profile that were never touched and so far existed as
// defaults.
void SettingsMenu::_store_all() {
  _store("music_volume", music_slider->get_value() / 100.0);
  _store("sfx_volume", sfx_slider->get_value() / 100.0);
  _store("quality", quality_option->get_selected());
  _store("vsync", vsync_box->button_pressed);
  _store("particles", particles_box->button_pressed);
  _store("shadows", shadows_box->button_pressed);
  _store("sensitivity", sensitivity_slider->get_value() / 100.0);
  _store("invert_y", invert_y_box->button_pressed);
  _store("vibration", vibration_box->button_pressed);
}

void SettingsMenu::apply() {
  play_ui_sound(this, "ui_click");
  // Stored before the signal goes out, so a listener that reads the profile finds the complete
  // set.
  _store_all();
  settings_changed.emit();
}

// Returns the controls to the defaults and lets their own handlers do the work: music at 30 moves
// to 70, and on_music_changed passes on 0.7.
void SettingsMenu::reset() {
  play_ui_sound(this, "ui_click");
  // Each control that moves runs its action, as a change by the pilot would.
  music_slider->set_value(DEFAULT_MUSIC * 100.0);
  sfx_slider->set_value(DEFAULT_SFX * 100.0);
  vsync_box->set_pressed(true);
  particles_box->set_pressed(true);
  shadows_box->set_pressed(true);
  sensitivity_slider->set_value(DEFAULT_SENSITIVITY * 100.0);
  invert_y_box->set_pressed(false);
  // When vibration was off, this counts as turning it on and gives the pulse on a mobile device.
  vibration_box->set_pressed(true);
  // The default quality takes effect too, not only its stored index.
  quality_option->select(DEFAULT_QUALITY);
  // Called directly so that the platform follows the selection; when level 2 is already in force
  // it stores the index and stops.
  on_quality_selected(DEFAULT_QUALITY);
  _refresh_readouts();
  // Controls that already stood at their default ran no handler, so their values are written here.
  _store_all();
}

// Needs no saving step, as the handlers have passed on each change already. The screen is replaced
// at the end of the frame, so leaving from inside a button's own signal is fine.
void SettingsMenu::back() {
  play_ui_sound(this, "ui_back");
  change_screen(this, MAIN_MENU_SCENE);
}

void SettingsMenu::_unhandled_input(vz::InputEvent& event) {
  // With the quality list open, cancel belongs to that list; without this test one key press would
  // leave the whole screen.
  if (quality_option->is_popup_open()) return;
  if (get_tree()->input().is_action_event(event, "ui_cancel")) {
    event.handled = true;
    back();
  }
}

}  // namespace game
