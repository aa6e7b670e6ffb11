/*
 * Builds a lever switch from child controls and turns presses into state, motion and signals.
 * _ready takes the starting state, builds the children, then sets lamp and handle to match without
 * animation. An accepted handle press changes is_on first, redraws handle and lamp from it, and
 * emits toggled last; a press refused by the guard only makes the guard flash. Handle, guard and
 * flash each have their own tween, and the old one is killed before a new one starts, so two never
 * drive the same value.
 */
#include "scripts/ui/components/physical_toggle_switch.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/panel.h"
#include "engine/ui/style_box.h"
#include "scripts/ui/components/component_look.h"

namespace game {

namespace {

using component_look::box;
using component_look::darken;
using component_look::lighten;

std::unique_ptr<vz::Panel> plate(const std::string& name, glm::vec2 pos, glm::vec2 size, vz::Color bg,
                                 vz::Color border, float border_width, float radius) {
  auto p = std::make_unique<vz::Panel>(name);
  p->position = pos;
  p->size = size;
  // Plates are decoration; ignoring the mouse keeps them from taking clicks.
  p->mouse_filter = vz::Control::MouseFilter::IGNORE;
  p->add_theme_stylebox_override("panel", box(bg, border, border_width, radius));
  return p;
}

// Holds only the colour it draws; update_lamp writes it whenever the switch state changes.
class Lamp : public vz::Control {
 public:
  Lamp() : vz::Control("Lamp") { mouse_filter = MouseFilter::IGNORE; }
  vz::Color color{0.2f, 0.2f, 0.2f, 1.0f};
  void _draw_self(vz::Canvas& canvas) override {
    // The width sets the radius: at 12 by 12 the disc has centre (6, 6) and radius 6, and the
    // glint sits at (3.9, 3.9) with radius 1.5.
    glm::vec2 c = get_rect_size() * 0.5f;
    canvas.draw_circle(c, c.x, color);
    // A small glint keeps a dark lamp readable as a lamp.
    canvas.draw_circle(c - glm::vec2(c.x * 0.35f), c.x * 0.25f, vz::Color(1.0f, 1.0f, 1.0f, 0.25f));
  }
};

}  // namespace

// The hinged cover: a button drawn turned about its top centre.
class PhysicalToggleSwitch::Guard : public vz::Button {
 public:
  Guard() : vz::Button("Guard", "LIFT TO ENABLE") { focus_mode = FocusMode::NONE; }
  // Turns the drawing only. The control's rectangle stays where it is, so an open guard would
  // still cover the handle if its mouse_filter were not changed.
  float rotation_degrees = 0.0f;
  vz::Color face{0.7f, 0.15f, 0.1f, 1.0f};

  void _draw_self(vz::Canvas& canvas) override {
    const glm::vec2 sz = get_rect_size();
    const vz::Color fill = get_draw_mode() == DrawMode::HOVER ? lighten(face, 0.15f) : face;
    const vz::Color border = darken(face, 0.3f);
    // Closed, the cover is an upright rounded box with its caption. Once turned it is a bare
    // polygon, without text or rounded corners.
    if (std::abs(rotation_degrees) < 0.01f) {
      vz::StyleBox s = *box(fill, border, 3.0f, 5.0f);
      canvas.draw_style_box(s, {0.0f, 0.0f}, sz);
      glm::vec2 t = canvas.get_string_size(text, 9);
      canvas.draw_string({(sz.x - t.x) * 0.5f, (sz.y - t.y) * 0.5f}, text, 9, vz::Color(1.0f));
      return;
    }
    const glm::vec2 hinge{sz.x * 0.5f, 0.0f};
    const float a = glm::radians(rotation_degrees);
    // Rotates a point about the hinge, with y pointing down. For a 70 by 80 guard at -120 degrees,
    // the bottom centre (35, 80) lands near (104, -40), so the cover swings up to the right.
    auto turn = [&](glm::vec2 p) {
      glm::vec2 d = p - hinge;
      return hinge + glm::vec2(d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a));
    };
    // Corners run around the edge in order; swapping two would make the outline cross itself.
    std::vector<glm::vec2> quad{turn({0, 0}), turn({sz.x, 0}), turn(sz), turn({0, sz.y})};
    canvas.draw_polygon(quad, fill);
    canvas.draw_polyline(quad, border, 3.0f, true);
  }
};

PhysicalToggleSwitch::PhysicalToggleSwitch(std::string name) : vz::Control(std::move(name)) {}
PhysicalToggleSwitch::~PhysicalToggleSwitch() = default;

void PhysicalToggleSwitch::_ready() {
  custom_minimum_size = _get_minimum_size();
  // If either side is too small, both are replaced: 200 by 50 becomes 80 by 130.
  if (size.x < custom_minimum_size.x || size.y < custom_minimum_size.y) size = custom_minimum_size;
  // Must precede update_lamp and move_handle, which read is_on. No toggled is emitted for the
  // starting state.
  is_on = start_on;
  build();
  update_lamp();
  move_handle(false);
}

// Runs once from _ready and reads has_guard, guard_color and switch_label only then, so later
// changes to them do not show. The guard is added after the handle so that it covers it. The
// children belong to this control; the member pointers merely refer to them.
void PhysicalToggleSwitch::build() {
  add_child(plate("Base", {0, 0}, {SWITCH_WIDTH, SWITCH_HEIGHT}, {0.25f, 0.27f, 0.3f, 1.0f},
                  {0.15f, 0.15f, 0.18f, 1.0f}, 2.0f, 4.0f));
  auto lamp = std::make_unique<Lamp>();
  lamp->position = {34.0f, 8.0f};
  lamp->size = {12.0f, 12.0f};
  lamp_ = add_child(std::move(lamp));
  add_child(plate("Slot", {18, 28}, {44, 60}, {0.08f, 0.08f, 0.1f, 1.0f}, {0.05f, 0.05f, 0.05f, 1.0f}, 2.0f, 3.0f));

  auto handle = std::make_unique<vz::Button>("Handle");
  handle->focus_mode = FocusMode::NONE;
  handle->position = {22.0f, HANDLE_Y_OFF};
  handle->size = {HANDLE_WIDTH, HANDLE_HEIGHT};
  const vz::Color edge{0.35f, 0.35f, 0.4f, 1.0f};
  // set_handle_face copies and replaces this "normal" box, so it has to be installed here first.
  handle->add_theme_stylebox_override("normal", box(HANDLE_FACE, edge, 2.0f, 4.0f));
  handle->add_theme_stylebox_override("hover", box({0.6f, 0.6f, 0.65f, 1.0f}, edge, 2.0f, 4.0f));
  handle->add_theme_stylebox_override("pressed", box({0.45f, 0.45f, 0.5f, 1.0f}, edge, 2.0f, 4.0f));
  handle->add_theme_stylebox_override("disabled", box(HANDLE_FACE, edge, 2.0f, 4.0f));
  handle->pressed.connect(this, [this] { press_handle(); });
  handle_ = add_child(std::move(handle));

  if (has_guard) {
    auto guard = std::make_unique<Guard>();
    guard->position = {5.0f, 25.0f};
    guard->size = {70.0f, 80.0f};
    guard->face = guard_color;
    guard->pressed.connect(this, [this] { press_guard(); });
    guard_ = add_child(std::move(guard));
  }

  auto caption = std::make_unique<vz::Label>("Caption", switch_label);
  // A caption wider than the plate stays centred under it, overhanging both sides.
  const float w = std::max(SWITCH_WIDTH, measure_text(switch_label, 12).x + 4.0f);
  // A text 100 wide gives w = 104 and x = -12; a short one gives w = 80 and x = 0.
  caption->position = {(SWITCH_WIDTH - w) * 0.5f, SWITCH_HEIGHT + 5.0f};
  caption->size = {w, 20.0f};
  caption->font_size = 12;
  caption->font_color = {0.7f, 0.7f, 0.7f, 1.0f};
  caption->horizontal_alignment = vz::Label::Align::CENTER;
  caption_ = add_child(std::move(caption));
}

void PhysicalToggleSwitch::press_guard() {
  if (disabled || !guard_ || guard_open) return;
  // Set before the swing begins, so a press_handle call from code works at once, while the pointer
  // must wait until the cover stops taking the mouse.
  guard_open = true;
  guard_opened.emit();
  if (guard_tween_) guard_tween_->kill();
  guard_tween_ = create_tween();
  if (!guard_tween_) {  // outside a tree: the swing ends at once
    guard_rotation_ = guard_->rotation_degrees = GUARD_OPEN_DEGREES;
    guard_->mouse_filter = MouseFilter::IGNORE;
    return;
  }
  Guard* g = guard_;
  // Starts from the current angle, so a guard caught halfway through closing turns back without a
  // jump.
  guard_tween_
      ->tween_method<float>([this, g](float r) { guard_rotation_ = g->rotation_degrees = r; }, guard_rotation_,
                            GUARD_OPEN_DEGREES, 0.3)
      .set_trans(vz::Tween::TRANS_QUAD)
      .set_ease(vz::Tween::EASE_OUT);
  // Once up, presses fall through to the handle beneath.
  guard_tween_->tween_callback([this, g] {
    // Checked again so that a guard closed in the meantime keeps taking presses.
    if (guard_open) g->mouse_filter = MouseFilter::IGNORE;
  });
}

void PhysicalToggleSwitch::close_guard() {
  // Does nothing while the switch is on: turn it off first, then close the guard.
  if (!guard_ || !guard_open || is_on) return;
  guard_open = false;
  guard_closed.emit();
  // Restored before the swing down, so the handle is covered from the first moment of closing.
  guard_->mouse_filter = MouseFilter::STOP;
  if (guard_tween_) guard_tween_->kill();
  guard_tween_ = create_tween();
  Guard* g = guard_;
  if (!guard_tween_) {
    guard_rotation_ = g->rotation_degrees = 0.0f;
    return;
  }
  guard_tween_
      ->tween_method<float>([this, g](float r) { guard_rotation_ = g->rotation_degrees = r; }, guard_rotation_, 0.0f,
                            0.25)
      .set_trans(vz::Tween::TRANS_QUAD)
      .set_ease(vz::Tween::EASE_IN);
}

void PhysicalToggleSwitch::press_handle() {
  if (disabled) return;
  // A refused press leaves is_on alone and emits nothing. With requires_guard_open false, the
  // handle works under a closed guard.
  if (has_guard && requires_guard_open && !guard_open) {
    flash_guard();
    return;
  }
  if (momentary) {
    is_on = true;
    move_handle(true);
    update_lamp();
    toggled.emit(true);
    // Presses at 0 s and 0.1 s emit true twice, then false at 0.2 s and 0.3 s, so listeners must
    // accept repeated values. Outside a tree there is no timer, and the switch stays on.
    if (vz::SceneTree* tree = get_tree()) {
      // Each press springs back on its own timer.
      tree->create_timer(MOMENTARY_RELEASE)->timeout.connect(this, [this] {
        is_on = false;
        move_handle(true);
        update_lamp();
        toggled.emit(false);
      });
    }
    return;
  }
  // The signal comes last, so a listener that reads the switch sees the new state, lamp and handle
  // target.
  is_on = !is_on;
  move_handle(true);
  update_lamp();
  toggled.emit(is_on);
}

void PhysicalToggleSwitch::flash_guard() {
  if (!guard_) return;
  if (flash_tween_) flash_tween_->kill();
  flash_tween_ = create_tween();
  if (!flash_tween_) return;
  Guard* g = guard_;
  // Brightens the cover to double and back, twice, in 0.4 s. A restart begins again at 1, so an
  // interrupted flash leaves no lasting tint.
  auto set = [g](float k) { g->self_modulate = vz::Color(k, k, k, 1.0f); };
  for (int i = 0; i < 2; ++i) {
    flash_tween_->tween_method<float>(set, 1.0f, 2.0f, 0.1);
    flash_tween_->tween_method<float>(set, 2.0f, 1.0f, 0.1);
  }
}

vz::Control* PhysicalToggleSwitch::guard_control() const { return guard_; }

// The pointer outlives the animation, so validity has to be asked of the tween as well.
bool PhysicalToggleSwitch::is_guard_flashing() const { return flash_tween_ && flash_tween_->is_valid(); }

void PhysicalToggleSwitch::set_enabled(bool enabled) {
  // The press functions test this flag themselves, because they can be called without the button.
  disabled = !enabled;
  update_lamp();
  modulate.a = enabled ? 1.0f : 0.4f;
  if (handle_) handle_->disabled = !enabled;
}

// Checks neither disabled nor the guard, so code can move a locked switch. Before _ready it has no
// lasting effect, as start_on then overwrites is_on.
void PhysicalToggleSwitch::set_on(bool on, bool animate) {
  if (is_on == on) return;
  is_on = on;
  move_handle(animate);
  update_lamp();
}

void PhysicalToggleSwitch::update_lamp() {
  // Disabled wins over on. The colour is also kept in a member, so get_lamp_color works before the
  // lamp is built.
  lamp_color_ = disabled ? LAMP_DISABLED : is_on ? LAMP_ON : LAMP_OFF;
  if (auto* lamp = dynamic_cast<Lamp*>(lamp_)) lamp->color = lamp_color_;
}

float PhysicalToggleSwitch::get_handle_y() const { return handle_ ? handle_->position.y : HANDLE_Y_OFF; }

vz::Color PhysicalToggleSwitch::get_handle_face() const {
  const vz::StyleBox* s = handle_ ? handle_->get_theme_stylebox("normal") : nullptr;
  return s ? s->bg_color : HANDLE_FACE;
}

void PhysicalToggleSwitch::set_handle_face(vz::Color face) {
  if (!handle_) return;
  // Works on a copy, then installs it as a new override; the hover and pressed boxes keep their
  // own colours.
  auto s = std::make_shared<vz::StyleBox>(*handle_->get_theme_stylebox("normal"));
  s->bg_color = face;
  handle_->add_theme_stylebox_override("normal", s);
}

void PhysicalToggleSwitch::move_handle(bool animate) {
  if (!handle_) return;
  if (handle_tween_) handle_tween_->kill();
  handle_tween_.reset();
  const float y = is_on ? HANDLE_Y_ON : HANDLE_Y_OFF;
  if (!animate) {
    // Placed at once: the face stays as it is.
    handle_->position.y = y;
    return;
  }
  // The face changes at once, while the lever takes 0.1 s to travel.
  set_handle_face(is_on ? HANDLE_FACE_ON : HANDLE_FACE);
  handle_tween_ = create_tween();
  if (!handle_tween_) {
    handle_->position.y = y;
    return;
  }
  vz::Button* h = handle_;
  // Starts from where the handle is now, so a reversal in mid-travel runs on smoothly. Up is the
  // smaller y: 30 for on, 45 for off.
  handle_tween_->tween_method<float>([h](float v) { h->position.y = v; }, h->position.y, y, 0.1)
      .set_trans(vz::Tween::TRANS_QUAD)
      .set_ease(vz::Tween::EASE_OUT);
}

}  // namespace game
