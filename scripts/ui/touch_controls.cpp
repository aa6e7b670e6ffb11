/*
 * Draws on-screen sticks and buttons and turns touches and gyroscope readings into signals and
 * input actions for the local ship. _ready decides whether the device gets them at all and builds
 * the nodes; _input then follows each finger from press to lift, storing its start and current
 * point in a Stick. Those points feed both the signals sent from _process each frame and the
 * getters get_thrust and get_rotation_input. control_mode chooses between stick and gyroscope for
 * turning. Buttons go through their own signals to _press_action.
 */
#include "scripts/ui/touch_controls.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/platform.h"
#include "engine/render/image.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/touch_screen_button.h"
#include "scripts/services/player_data.h"

namespace game {

namespace {

constexpr const char* BUTTON_NAMES[4] = {"Fire", "Bomb", "Special", "Menu"};

}  // namespace

TouchControls::TouchControls() : vz::CanvasLayer("TouchControls") {
  layer = 10;
  set_process_input(true);
}

// Paints a disc whose alpha falls from full at the centre to half at the edge. A diameter of 100
// gives centre 50 and radius 48, so two pixels of margin remain on each side. The 0.5 measures
// from the middle of a pixel rather than its corner.
std::shared_ptr<vz::Image> TouchControls::make_disc(int diameter, vz::Color color) {
  auto img = std::make_shared<vz::Image>(vz::Image::create(diameter, diameter));
  const float c = diameter / 2.0f, r = diameter / 2.0f - 2.0f;
  for (int y = 0; y < diameter; ++y)
    for (int x = 0; x < diameter; ++x) {
      float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
      if (d <= r) img->set_pixel(x, y, {color.r, color.g, color.b, color.a * (1.0f - 0.5f * d / r)});
    }
  return img;
}

// Paints a button face with a brighter, more opaque rim four pixels wide. The pressed version
// multiplies each channel by 1.3 and caps it at 1: a green of 0.3 becomes 0.39 inside, and 0.45 on
// the rim becomes 0.585.
std::shared_ptr<vz::Image> TouchControls::make_button_texture(int diameter, vz::Color color, bool pressed) {
  auto img = std::make_shared<vz::Image>(vz::Image::create(diameter, diameter));
  const float c = diameter / 2.0f, r = diameter / 2.0f - 2.0f;
  const float lift = pressed ? 1.3f : 1.0f;
  auto cap = [&](float v) { return std::min(v * lift, 1.0f); };
  for (int y = 0; y < diameter; ++y)
    for (int x = 0; x < diameter; ++x) {
      float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
      if (d > r) continue;
      const bool rim = r - d < 4.0f;
      glm::vec3 rgb = rim ? glm::min(glm::vec3(color) * 1.5f, glm::vec3(1.0f)) : glm::vec3(color);
      img->set_pixel(x, y, {cap(rgb.r), cap(rgb.g), cap(rgb.b), rim ? 0.9f : 0.7f});
    }
  return img;
}

void TouchControls::_ready() {
  vz::Platform& os = get_tree()->os();
  // Mobile devices always; desktops and browsers only with a touch screen.
  const std::string name = os.get_name();
  const bool desktop_like = os.has_feature("web") || name == "Windows" || name == "Linux" || name == "macOS" ||
                            name == "Darwin";
  // A platform name outside the list counts as a touch device even when no touch screen is
  // reported.
  active_ = os.is_mobile() || !desktop_like || os.has_touchscreen();
  // An inactive layer builds no sticks or buttons, which is why other methods test base, knob or
  // active_ before they touch the nodes.
  if (!active_) {
    visible = false;
    set_process(false);
    return;
  }
  add_to_group(TOUCH_STEERING_GROUP);
  // Must be set before _build_buttons, which places the buttons from the right and bottom edges;
  // _input derives its touch zones from the same copy.
  screen_ = os.window_size;
  _build_sticks();
  _build_buttons();
  _apply_mode_visibility();
  // A non-zero accelerometer reading or the platform's own answer is enough. If neither holds, the
  // gyroscope modes give no rotation.
  gyro_present_ = get_tree()->input().get_accelerometer() != glm::vec3(0.0f) || os.has_gyroscope();
  int stored = 0;
  if (PlayerData* pd = get_tree()->service<PlayerData>()) {
    vz::Variant v = pd->get_setting("control_mode", 0);
    if (v.is_number_integer()) stored = v.get<int>();
  }
  // The setting comes from stored data, so it is clamped before the cast: 7 becomes 2 and -1
  // becomes 0. Without a profile or a whole number it stays 0.
  control_mode = static_cast<ControlMode>(std::clamp(stored, 0, 2));
  _apply_mode_visibility();
}

// Both sticks are created hidden and reused; _show_stick moves them to wherever a finger lands.
// They ignore the mouse because _input does the tracking itself.
void TouchControls::_build_sticks() {
  auto make = [this](Stick& s, const char* name, vz::Color base, vz::Color knob) {
    auto b = std::make_unique<vz::TextureRect>(std::string(name) + "Base");
    b->texture = make_disc(static_cast<int>(JOYSTICK_SIZE), {base.r, base.g, base.b, joystick_opacity});
    b->size = glm::vec2(JOYSTICK_SIZE);
    b->mouse_filter = vz::Control::MouseFilter::IGNORE;
    b->visible = false;
    s.base = add_child(std::move(b));
    auto k = std::make_unique<vz::TextureRect>(std::string(name) + "Knob");
    k->texture = make_disc(static_cast<int>(KNOB_SIZE), knob);
    k->size = glm::vec2(KNOB_SIZE);
    k->mouse_filter = vz::Control::MouseFilter::IGNORE;
    k->visible = false;
    s.knob = add_child(std::move(k));
  };
  make(left_, "LeftStick", {0.2f, 0.4f, 0.8f, 1.0f}, {0.4f, 0.6f, 1.0f, 0.9f});
  make(right_, "RightStick", {0.8f, 0.3f, 0.2f, 1.0f}, {1.0f, 0.5f, 0.3f, 0.9f});
}

void TouchControls::_build_buttons() {
  for (vz::TouchScreenButton*& b : buttons_) {
    if (b) {
      // remove_child hands back ownership, so the old button and its face and labels are destroyed
      // when gone leaves this block.
      std::unique_ptr<vz::Node> gone = remove_child(b);
      b = nullptr;
    }
  }
  const float s = BUTTON_SIZE * button_scale, m = 20.0f, W = screen_.x, H = screen_.y;
  struct Row {
    const char* label;
    vz::Color color;
    glm::vec2 pos;
    float diameter;
  };
  const Row rows[4] = {{"FIRE", {1.0f, 0.3f, 0.2f, 1.0f}, {W - s - m, H - s - m}, 1.3f * s},
                       {"BOMB", {1.0f, 0.6f, 0.0f, 1.0f}, {W - s - m, H - 2.5f * s - m}, s},
                       {"SPEC", {0.5f, 0.3f, 1.0f, 1.0f}, {W - 2.2f * s - m, H - s - m}, s},
                       {"\u2261", {0.4f, 0.4f, 0.4f, 1.0f}, {W - 60.0f, 20.0f}, 50.0f}};
  for (int i = 0; i < 4; ++i) {
    const Row& r = rows[i];
    auto b = std::make_unique<vz::TouchScreenButton>(BUTTON_NAMES[i]);
    b->position = r.pos;
    b->size = glm::vec2(r.diameter);
    b->passby_press = true;
    // The button's own colours are fully transparent; what the player sees is the Face picture and
    // the labels added below.
    b->color = vz::Color(0.0f);
    b->pressed_color = vz::Color(0.0f);
    const int d = static_cast<int>(r.diameter);
    auto normal = make_button_texture(d, r.color, false);
    auto lit = make_button_texture(d, r.color, true);
    auto face = std::make_unique<vz::TextureRect>("Face");
    face->texture = normal;
    face->size = glm::vec2(r.diameter);
    face->stretch = vz::TextureRect::Stretch::SCALE;
    face->mouse_filter = vz::Control::MouseFilter::IGNORE;
    vz::TextureRect* face_ptr = b->add_child(std::move(face));
    const int font = static_cast<int>(r.diameter * 0.3f);
    auto shadow = std::make_unique<vz::Label>("Shadow", r.label);
    shadow->size = glm::vec2(r.diameter);
    shadow->position = {2.0f, 2.0f};
    shadow->font_size = font;
    shadow->font_color = {0.0f, 0.0f, 0.0f, 1.0f};
    shadow->horizontal_alignment = shadow->vertical_alignment = vz::Label::Align::CENTER;
    b->add_child(std::move(shadow));
    auto text = std::make_unique<vz::Label>("Label", r.label);
    text->size = glm::vec2(r.diameter);
    text->font_size = font;
    text->horizontal_alignment = text->vertical_alignment = vz::Label::Align::CENTER;
    b->add_child(std::move(text));
    vz::TouchScreenButton* added = add_child(std::move(b));
    // The handlers hold shared pointers to both images, which keeps the one not on display alive.
    // face_ptr is a child of the same button whose signals call them.
    added->pressed.connect(this, [face_ptr, lit] { face_ptr->texture = lit; });
    added->released.connect(this, [face_ptr, normal] { face_ptr->texture = normal; });
    buttons_[i] = added;
  }
  buttons_[0]->pressed.connect(this, [this] { fire_pressed.emit(); });
  buttons_[0]->released.connect(this, [this] { fire_released.emit(); });
  buttons_[1]->pressed.connect(this, [this] { bomb_pressed.emit(); });
  buttons_[2]->pressed.connect(this, [this] { special_pressed.emit("special"); });
  buttons_[3]->pressed.connect(this, [this] { menu_pressed.emit(); });
  // What the buttons do to the local ship: one shot, one bomb, the special,
  // the console, each through the game's own input action.
  fire_pressed.connect(this, [this] { _press_action("fire_bullet"); });
  bomb_pressed.connect(this, [this] { _press_action("fire_bomb"); });
  special_pressed.connect(this, [this](const std::string&) { _press_action("special_ability"); });
  menu_pressed.connect(this, [this] { _press_action("toggle_console"); });
}

void TouchControls::_press_action(const char* action) {
  // A tap: the next physics tick still sees it as just pressed.
  vz::Input& in = get_tree()->input();
  in.action_press(action);
  in.action_release(action);
}

// Takes the node names in BUTTON_NAMES, not the captions: "Special" finds the button labelled
// SPEC. An unknown name gives null.
vz::TouchScreenButton* TouchControls::get_button(const std::string& name) const {
  for (int i = 0; i < 4; ++i)
    if (name == BUTTON_NAMES[i]) return buttons_[i];
  return nullptr;
}

// Stored as an integer, the form _ready reads back at the next start. Outside the tree the mode
// changes without being saved.
void TouchControls::set_control_mode(ControlMode mode) {
  control_mode = mode;
  if (PlayerData* pd = get_tree() ? get_tree()->service<PlayerData>() : nullptr)
    pd->set_setting("control_mode", static_cast<int>(mode));
  _apply_mode_visibility();
}

// Only hides; a stick is shown again by the next touch. The test on base covers a layer that never
// built its sticks.
void TouchControls::_apply_mode_visibility() {
  if (control_mode == GYROSCOPE && left_.base) {
    left_.base->visible = false;
    left_.knob->visible = false;
  }
}

// Takes the present reading as zero. If z was 0.3 here and later reads 0.5, _gyro_value works with
// 0.2 before sensitivity.
void TouchControls::calibrate_gyroscope() {
  if (gyro_present_ && get_tree()) calibration_ = get_tree()->input().get_gyroscope();
}

void TouchControls::set_button_scale(float scale) {
  // Clamping does not remove NaN, so a value that is not finite is replaced first. A scale of 3
  // becomes 2.
  button_scale = std::isfinite(scale) ? std::clamp(scale, 0.5f, 2.0f) : 1.0f;
  if (active_) _build_buttons();
}

void TouchControls::set_joystick_opacity(float opacity) {
  joystick_opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.2f, 1.0f) : 0.6f;
}

float TouchControls::_gyro_value() const {
  if (!get_tree()) return 0.0f;
  float v = (get_tree()->input().get_gyroscope() - calibration_).z * gyro_sensitivity;
  // The dead zone is tested after sensitivity is applied, so a higher sensitivity also lets
  // smaller movements through.
  if (!std::isfinite(v) || std::abs(v) < gyro_dead_zone) return 0.0f;
  return std::clamp(v, -1.0f, 1.0f);
}

float TouchControls::get_thrust() const {
  if (!left_.active) return 0.0f;
  // Screen y grows downwards, hence the minus: a finger half of STICK_REACH above its start gives
  // 0.5. Pulling down gives 0, as there is no reverse thrust.
  float n = -(left_.current.y - left_.start.y) / STICK_REACH;
  if (std::abs(n) < joystick_dead_zone) return 0.0f;
  return std::clamp(n, 0.0f, 1.0f);
}

float TouchControls::get_rotation_input() const {
  // In these modes the left stick never turns the ship, not even when the gyroscope is absent.
  if (control_mode == GYROSCOPE || control_mode == HYBRID) return gyro_present_ ? _gyro_value() : 0.0f;
  if (!left_.active) return 0.0f;
  float n = (left_.current.x - left_.start.x) / STICK_REACH;
  if (std::abs(n) < joystick_dead_zone) return 0.0f;
  return std::clamp(n, -1.0f, 1.0f);
}

void TouchControls::_show_stick(Stick& s, bool on) {
  if (!s.base) return;
  s.base->visible = on;
  s.knob->visible = on;
  s.base->position = s.start - glm::vec2(JOYSTICK_SIZE / 2.0f);
  _place_knob(s);
}

void TouchControls::_place_knob(Stick& s) {
  glm::vec2 off = s.current - s.start;
  float len = glm::length(off);
  // Only the picture is held within KNOB_TRAVEL; with a limit of 25, an offset of (30, 40) is
  // drawn at (15, 20). s.current keeps the real finger position, so the input values are not cut
  // by this.
  if (len > KNOB_TRAVEL) off *= KNOB_TRAVEL / len;
  s.knob->position = s.start + off - glm::vec2(KNOB_SIZE / 2.0f);
}

glm::vec2 TouchControls::knob_centre(bool left) const {
  const Stick& s = left ? left_ : right_;
  return s.knob ? s.knob->position + glm::vec2(KNOB_SIZE / 2.0f) : glm::vec2(0.0f);
}

bool TouchControls::stick_shown(bool left) const {
  const Stick& s = left ? left_ : right_;
  return s.base && s.base->visible;
}

void TouchControls::_input(vz::InputEvent& e) {
  using T = vz::InputEvent::Type;
  if (!active_ || e.handled || (e.type != T::SCREEN_TOUCH && e.type != T::SCREEN_DRAG)) return;
  const glm::vec2 p = e.position;
  // The zones meet without overlap: on a screen 1000 wide, x = 399 is left, 400 is right, and from
  // 750 on neither stick starts.
  const bool in_left = p.x >= 0.0f && p.x < 0.4f * screen_.x && p.y >= 0.0f && p.y < screen_.y;
  const bool in_right = p.x >= 0.4f * screen_.x && p.x < 0.75f * screen_.x && p.y >= 0.0f && p.y < screen_.y;
  if (e.type == T::SCREEN_TOUCH && e.pressed) {
    if (in_left && !left_.active) {
      // Replaces the whole Stick, so the node pointers must be passed along or they would be lost.
      // Start and current are equal at first, which means no input until the finger moves.
      left_ = {true, e.index, p, p, left_.base, left_.knob};
      _show_stick(left_, true);
    } else if (in_right && !right_.active) {
      // In this mode the right zone is a plain fire area: each new touch fires once and no stick
      // is claimed.
      if (control_mode == VIRTUAL_JOYSTICK) {
        fire_pressed.emit();
      } else {
        right_ = {true, e.index, p, p, right_.base, right_.knob};
        _show_stick(right_, true);
      }
    }
    return;
  }
  if (e.type == T::SCREEN_DRAG) {
    // Matched by finger, not by zone, so both sticks can move at once and a drag that leaves its
    // zone still counts.
    for (Stick* s : {&left_, &right_})
      if (s->active && s->finger == e.index) {
        s->current = p;
        _place_knob(*s);
      }
    return;
  }
  // A finger lifted.
  if (left_.active && left_.finger == e.index) {
    left_.active = false;
    left_.finger = -1;
    _show_stick(left_, false);
    thrust_changed.emit(0.0f);
    if (control_mode == VIRTUAL_JOYSTICK) rotation_changed.emit(0.0f);
  } else if (right_.active && right_.finger == e.index) {
    right_.active = false;
    right_.finger = -1;
    _show_stick(right_, false);
    fire_released.emit();
  }
}

void TouchControls::_process(double) {
  if (!active_) return;
  if ((control_mode == GYROSCOPE || control_mode == HYBRID) && gyro_present_) rotation_changed.emit(_gyro_value());
  if ((control_mode == VIRTUAL_JOYSTICK || control_mode == HYBRID) && left_.active) {
    glm::vec2 n = (left_.current - left_.start) / STICK_REACH;
    // The dead zone works on the length of the offset, so a clear sideways pull also lets its
    // small vertical part through; get_thrust and get_rotation_input test each axis by itself.
    if (glm::length(n) < joystick_dead_zone) n = glm::vec2(0.0f);
    thrust_changed.emit(std::clamp(-n.y, 0.0f, 1.0f));
    if (control_mode == VIRTUAL_JOYSTICK) rotation_changed.emit(n.x);
  }
}

}  // namespace game
