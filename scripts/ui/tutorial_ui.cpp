/*
 * Builds the tutorial's screen overlay as a node tree, then drives it through short calls that set
 * text and start fades. The builder names the nodes, and on entering the tree the layer looks them
 * up by path, styles them and lays them out, so names and paths must stay in step. Show and update
 * calls test the pointers they use, so a tree lacking some parts still runs. Timed effects are
 * tweens; those kept in members are killed before a successor starts, so two never fight over one
 * property. Each frame compares the viewport size with the last one laid out and places the parts
 * again on a change.
 */
#include "scripts/ui/tutorial_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/vbox_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/style_box.h"
#include "scripts/ui/hud_readouts.h"

namespace game {

namespace {

// Shared by the objective, lesson and hint panels, which are centred by subtracting half of it
// from the screen's middle.
constexpr float PANEL_WIDTH = 620.0f;
// Both the width of the energy track and the full-scale length of its fill; update_energy
// multiplies it by the energy fraction.
constexpr float ENERGY_WIDTH = 320.0f;

// Makes a new box on each call, so changing one part's style later leaves the others alone. A
// border of 0 gives the plain block used for the progress fill.
std::shared_ptr<vz::StyleBox> flat_box(vz::Color bg, float border) {
  auto s = std::make_shared<vz::StyleBox>();
  s->bg_color = bg;
  s->border_color = TutorialUI::COLOR_BORDER;
  s->border_width = border;
  s->corner_radius = 0.0f;
  s->content_margin = 10.0f;
  return s;
}

// Hands ownership to the parent and returns a plain pointer of the child's own type, so the
// builder can go on filling it in. That pointer is valid only while the parent keeps the child.
template <class T>
T* add(vz::Node* parent, std::unique_ptr<T> child) {
  return parent->add_child(std::move(child));
}

vz::Label* label(vz::Node* parent, const char* name, const std::string& text, int size,
                 vz::Label::Align align = vz::Label::Align::CENTER) {
  auto l = std::make_unique<vz::Label>(name, text);
  l->font_size = size;
  l->horizontal_alignment = align;
  return add(parent, std::move(l));
}

vz::PanelContainer* panel(vz::Node* parent, const char* name) {
  auto p = std::make_unique<vz::PanelContainer>(name);
  p->mouse_filter = vz::Control::MouseFilter::IGNORE;
  return add(parent, std::move(p));
}

// Gives null both when the path leads nowhere and when the node there has another type, so callers
// need just one test.
template <class T>
T* part(vz::Node* root, const char* path) {
  return dynamic_cast<T*>(root->get_node(path));
}

// Fixed text, not read from the input bindings: a changed key has to be changed here too.
const char* const CONTROLS_TEXT =
    "W  thrust\n"
    "S  brake\n"
    "A / D  turn\n"
    "SPACE  fire\n"
    "SHIFT  bomb";

}  // namespace

// Children are added in this order, and their names form the paths that _find_parts, _apply_style
// and _layout look up, such as "LessonPanel/VBox/Title". Renaming or nesting a node differently
// leaves the matching pointer null, and that part silently stops updating. Positions are left to
// _layout.
std::unique_ptr<TutorialUI> build_tutorial_ui_scene() {
  auto ui = std::make_unique<TutorialUI>();
  vz::Node* root = ui.get();

  // Panels, bars and holders ignore the mouse, so clicks over them are not taken by the overlay;
  // the Skip button keeps its own mouse handling.
  vz::PanelContainer* lesson = panel(root, "LessonPanel");
  auto box = std::make_unique<vz::VBoxContainer>("VBox");
  box->add_theme_constant_override("separation", 6);
  vz::VBoxContainer* vbox = add(static_cast<vz::Node*>(lesson), std::move(box));
  label(vbox, "Title", "", 28);
  label(vbox, "Description", "", 16)->autowrap = true;

  vz::PanelContainer* objective = panel(root, "ObjectivePanel");
  label(objective, "Objective", "", 20);

  vz::PanelContainer* hint = panel(root, "HintPanel");
  label(hint, "HintText", "", 16)->autowrap = true;

  auto progress = std::make_unique<vz::Control>("ProgressPanel");
  progress->mouse_filter = vz::Control::MouseFilter::IGNORE;
  vz::Control* prog = add(root, std::move(progress));
  auto bar = std::make_unique<vz::ProgressBar>("ProgressBar");
  bar->show_percentage = false;
  add(static_cast<vz::Node*>(prog), std::move(bar));
  label(prog, "ProgressLabel", "Progress: 0%", 14, vz::Label::Align::RIGHT);

  vz::PanelContainer* controls = panel(root, "ControlsPanel");
  auto controls_box = std::make_unique<vz::VBoxContainer>("VBox");
  vz::VBoxContainer* cbox = add(static_cast<vz::Node*>(controls), std::move(controls_box));
  label(cbox, "Heading", "CONTROLS", 14, vz::Label::Align::LEFT);
  label(cbox, "Keys", CONTROLS_TEXT, 14, vz::Label::Align::LEFT);

  auto energy = std::make_unique<vz::Control>("EnergyPanel");
  energy->mouse_filter = vz::Control::MouseFilter::IGNORE;
  vz::Control* en = add(root, std::move(energy));
  auto track = std::make_unique<vz::ColorRect>("Track");
  track->color = {0.05f, 0.05f, 0.1f, 0.8f};
  track->mouse_filter = vz::Control::MouseFilter::IGNORE;
  vz::ColorRect* t = add(static_cast<vz::Node*>(en), std::move(track));
  // The fill is a child of the track, so it starts at the track's left edge and shrinks towards it
  // as energy falls. It begins at full width until the first update_energy.
  auto fill = std::make_unique<vz::ColorRect>("Fill");
  fill->mouse_filter = vz::Control::MouseFilter::IGNORE;
  fill->size = {ENERGY_WIDTH, 18.0f};
  fill->color = {0.1f, 0.9f, 0.4f, 0.9f};
  add(static_cast<vz::Node*>(t), std::move(fill));
  label(en, "EnergyLabel", "ENERGY", 14);

  auto bottom = std::make_unique<vz::Control>("BottomBar");
  bottom->mouse_filter = vz::Control::MouseFilter::IGNORE;
  vz::Control* bb = add(root, std::move(bottom));
  auto skip = std::make_unique<vz::Button>("SkipButton", "SKIP TUTORIAL");
  // Never takes the keyboard: SPACE and ENTER belong to the flying.
  skip->focus_mode = vz::Control::FocusMode::NONE;
  add(static_cast<vz::Node*>(bb), std::move(skip));

  vz::Label* prompt = label(root, "ContinuePrompt", TutorialUI::CONTINUE_TEXT, 22);
  prompt->font_color = TutorialUI::COLOR_HIGHLIGHT;
  // Hidden from the start; only show_continue_prompt reveals it.
  prompt->visible = false;
  return ui;
}

TutorialUI::TutorialUI() : vz::CanvasLayer("TutorialUI") { layer = 5; }
TutorialUI::~TutorialUI() = default;

void TutorialUI::_find_parts() {
  lesson_panel = part<vz::Control>(this, "LessonPanel");
  title_label = part<vz::Label>(this, "LessonPanel/VBox/Title");
  description_label = part<vz::Label>(this, "LessonPanel/VBox/Description");
  objective_label = part<vz::Label>(this, "ObjectivePanel/Objective");
  hint_panel = part<vz::Control>(this, "HintPanel");
  hint_label = part<vz::Label>(this, "HintPanel/HintText");
  // The bar is looked up by type among the direct children of ProgressPanel, so its name does not
  // matter here. With several bars the last one would win.
  progress_bar = nullptr;
  if (vz::Node* p = get_node("ProgressPanel"))
    for (vz::Node* c : p->get_children())
      if (auto* bar = dynamic_cast<vz::ProgressBar*>(c)) progress_bar = bar;
  progress_label = part<vz::Label>(this, "ProgressPanel/ProgressLabel");
  controls_panel = part<vz::Control>(this, "ControlsPanel");
  skip_button = part<vz::Button>(this, "BottomBar/SkipButton");
  continue_prompt = part<vz::Label>(this, "ContinuePrompt");
  energy_fill = part<vz::ColorRect>(this, "EnergyPanel/Track/Fill");
  energy_label = part<vz::Label>(this, "EnergyPanel/EnergyLabel");
}

// The parts must be found first, since styling, the Skip connection and the layout all work
// through those pointers. A press of Skip is only passed on as skip_requested; the overlay does
// not close itself.
void TutorialUI::_ready() {
  _find_parts();
  _apply_style();
  if (skip_button) skip_button->pressed.connect(this, [this] { skip_requested.emit(); });
  hide_hint();
  _layout(get_viewport_size_or_default());
}

// Asks the first child that is a Control for the viewport size. With no such child it falls back
// to 1280 by 720, so the layout still has usable numbers.
glm::vec2 TutorialUI::get_viewport_size_or_default() const {
  for (vz::Node* c : get_children())
    if (auto* ctl = dynamic_cast<vz::Control*>(c)) return ctl->get_viewport_size();
  return {1280.0f, 720.0f};
}

void TutorialUI::_apply_style() {
  for (vz::Control* p : {lesson_panel, hint_panel, controls_panel})
    if (auto* pc = dynamic_cast<vz::PanelContainer*>(p)) pc->add_theme_stylebox_override("panel", flat_box(COLOR_BACKGROUND, 2.0f));
  if (auto* op = dynamic_cast<vz::PanelContainer*>(get_node("ObjectivePanel")))
    op->add_theme_stylebox_override("panel", flat_box(COLOR_BACKGROUND, 2.0f));
  for (vz::Label* l : {title_label, description_label, objective_label, hint_label, progress_label})
    if (l) l->add_theme_color_override("font_color", COLOR_TEXT);
  // Has to come after the loop above, which gives the title the ordinary text colour; this
  // replaces it with the highlight.
  if (title_label) {
    title_label->add_theme_color_override("font_color", COLOR_HIGHLIGHT);
    title_label->add_theme_font_size_override("font_size", 28);
  }
  if (objective_label) objective_label->add_theme_font_size_override("font_size", 20);
  if (progress_bar) {
    progress_bar->add_theme_stylebox_override("background", flat_box({0.1f, 0.1f, 0.2f, 1.0f}, 1.0f));
    auto fill = flat_box(COLOR_HIGHLIGHT, 0.0f);
    progress_bar->add_theme_stylebox_override("fill", fill);
  }
  if (skip_button) {
    skip_button->add_theme_stylebox_override("normal", flat_box({0.1f, 0.1f, 0.2f, 1.0f}, 1.0f));
    skip_button->add_theme_stylebox_override("hover", flat_box({0.2f, 0.2f, 0.3f, 1.0f}, 1.0f));
    skip_button->add_theme_stylebox_override("pressed", flat_box({0.2f, 0.2f, 0.3f, 1.0f}, 1.0f));
    skip_button->add_theme_color_override("font_color", COLOR_TEXT);
  }
}

// Places the parts in pixels from the screen size. At 1280 by 720 the middle is 640, so the 620
// wide panels start at x 330, the hint at y 520, and the energy panel at x 480, y 610. Children of
// a panel get positions relative to it.
void TutorialUI::_layout(glm::vec2 size) {
  laid_out_ = size;
  const float cx = size.x * 0.5f;
  auto place = [](vz::Control* c, glm::vec2 at, glm::vec2 sz) {
    if (!c) return;
    c->position = at;
    c->size = sz;
    // Puts the pivot in the middle, so the scale bump in show_completion grows the lesson panel
    // evenly on all sides instead of from a corner.
    c->pivot_offset = sz * 0.5f;
  };
  place(dynamic_cast<vz::Control*>(get_node("ObjectivePanel")), {cx - PANEL_WIDTH * 0.5f, 20.0f}, {PANEL_WIDTH, 48.0f});
  place(lesson_panel, {cx - PANEL_WIDTH * 0.5f, 90.0f}, {PANEL_WIDTH, 100.0f});
  place(hint_panel, {cx - PANEL_WIDTH * 0.5f, size.y - 200.0f}, {PANEL_WIDTH, 56.0f});
  place(continue_prompt, {0.0f, 200.0f}, {size.x, 30.0f});
  if (auto* prog = dynamic_cast<vz::Control*>(get_node("ProgressPanel"))) {
    place(prog, {size.x - 240.0f, 20.0f}, {220.0f, 40.0f});
    place(progress_bar, {0.0f, 0.0f}, {220.0f, 14.0f});
    place(progress_label, {0.0f, 18.0f}, {220.0f, 18.0f});
  }
  place(controls_panel, {20.0f, 20.0f}, {150.0f, 130.0f});
  if (auto* en = dynamic_cast<vz::Control*>(get_node("EnergyPanel"))) {
    place(en, {cx - ENERGY_WIDTH * 0.5f, size.y - 110.0f}, {ENERGY_WIDTH, 40.0f});
    place(dynamic_cast<vz::Control*>(en->get_node("Track")), {0.0f, 0.0f}, {ENERGY_WIDTH, 18.0f});
    // Sets only the height. The width holds the current energy reading, which a window resize must
    // not reset.
    if (energy_fill) energy_fill->size.y = 18.0f;
    place(energy_label, {0.0f, 20.0f}, {ENERGY_WIDTH, 18.0f});
  }
  if (auto* bb = dynamic_cast<vz::Control*>(get_node("BottomBar"))) {
    place(bb, {0.0f, size.y - 56.0f}, {size.x, 56.0f});
    place(skip_button, {size.x - 200.0f, 8.0f}, {180.0f, 40.0f});
  }
}

void TutorialUI::_process(double /*delta*/) {
  const glm::vec2 size = get_viewport_size_or_default();
  // _layout records the size it used, so this costs one comparison per frame until the window
  // changes.
  if (size != laid_out_) _layout(size);
}

// --- operations --------------------------------------------------------------------

void TutorialUI::show_lesson(const std::string& title, const std::string& description) {
  // A fade still running from the previous lesson would otherwise reach its callback and hide the
  // panel while the new lesson is showing.
  if (lesson_fade_) lesson_fade_->kill();
  std::string upper = title;
  // The lambda takes unsigned char because toupper is undefined for negative values, which plain
  // char can hold for bytes outside ASCII. "First flight" becomes ">> FIRST FLIGHT <<".
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  if (title_label) title_label->text = ">> " + upper + " <<";
  if (description_label) description_label->text = description;
  vz::Control* p = lesson_panel;
  if (!p) return;
  p->modulate.a = 0.0f;
  p->visible = true;
  // The steps run one after another: 0.3 s in, 3 s held, 0.5 s out, so the panel is hidden about
  // 3.8 s after the call.
  lesson_fade_ = create_tween();
  lesson_fade_->tween_field(&p->modulate.a, 1.0f, LESSON_FADE_IN);
  lesson_fade_->tween_interval(LESSON_HOLD);
  lesson_fade_->tween_field(&p->modulate.a, 0.0f, LESSON_FADE_OUT);
  lesson_fade_->tween_callback([p] { p->visible = false; });
}

void TutorialUI::update_objective(const std::string& text) {
  vz::Label* l = objective_label;
  if (!l) return;
  l->text = "> " + text;
  // Stopping the old pulse lets a quick second objective start again from the full warning colour,
  // then fade back to white, which leaves the label's own colour untinted.
  if (objective_pulse_) objective_pulse_->kill();
  l->modulate = COLOR_WARNING;
  objective_pulse_ = create_tween();
  objective_pulse_->tween_field(&l->modulate, vz::Color(1.0f), PULSE_TIME);
}

void TutorialUI::show_hint(const std::string& text) {
  vz::Control* p = hint_panel;
  if (hint_label) hint_label->text = text;
  if (!p) return;
  p->visible = true;
  // Restarts the timing for a new hint, so it gets its whole 8.8 s rather than what was left of
  // the one before.
  if (hint_fade_) hint_fade_->kill();
  p->modulate.a = 0.0f;
  hint_fade_ = create_tween();
  hint_fade_->tween_field(&p->modulate.a, 1.0f, HINT_FADE_IN);
  hint_fade_->tween_interval(HINT_HOLD);
  hint_fade_->tween_field(&p->modulate.a, 0.0f, HINT_FADE_OUT);
  hint_fade_->tween_callback([p] { p->visible = false; });
}

void TutorialUI::hide_hint() {
  if (hint_panel) hint_panel->visible = false;
}

void TutorialUI::update_progress(float percent, const std::string& label_text) {
  if (progress_bar) progress_bar->set_value(percent);
  if (!progress_label) return;
  // A caller's own text wins over the computed percentage; the bar has been set by then in either
  // case.
  if (!label_text.empty()) {
    progress_label->text = label_text;
    return;
  }
  char buf[32];
  // Converting NaN or infinity to int is undefined, so those read as 0. Fractions are cut, not
  // rounded: 66.7 shows "Progress: 66%".
  const int whole = std::isfinite(percent) ? static_cast<int>(percent) : 0;
  std::snprintf(buf, sizeof buf, "Progress: %d%%", whole);
  progress_label->text = buf;
}

void TutorialUI::show_continue_prompt() {
  vz::Label* l = continue_prompt;
  if (!l) return;
  l->text = CONTINUE_TEXT;
  l->visible = true;
  l->modulate.a = 1.0f;
  if (prompt_blink_) prompt_blink_->kill();
  prompt_blink_ = create_tween();
  prompt_blink_->set_loops(0);
  // One blink lasts a second: half of it dimming to alpha 0.3, half returning to 1. It never
  // reaches 0, so the prompt stays readable.
  prompt_blink_->tween_field(&l->modulate.a, 0.3f, BLINK_HALF);
  prompt_blink_->tween_field(&l->modulate.a, 1.0f, BLINK_HALF);
}

void TutorialUI::hide_continue_prompt() {
  if (prompt_blink_) prompt_blink_->kill();
  if (continue_prompt) continue_prompt->visible = false;
}

void TutorialUI::show_completion() {
  // Without this a running lesson fade would dim and hide the completion message. No new fade is
  // started, so the panel stays up.
  if (lesson_fade_) lesson_fade_->kill();
  if (title_label) title_label->text = ">> TRAINING COMPLETE <<";
  if (description_label) description_label->text = "You are ready for battle, pilot!";
  if (vz::Control* p = lesson_panel) {
    p->modulate.a = 1.0f;
    p->visible = true;
    auto bump = create_tween();
    bump->tween_field(&p->scale, glm::vec2(1.1f), 0.2);
    bump->tween_field(&p->scale, glm::vec2(1.0f), 0.2);
  }
  show_continue_prompt();
  // Must follow show_continue_prompt, which writes the "any key" text itself.
  if (continue_prompt) continue_prompt->text = ENTER_TEXT;
}

void TutorialUI::show_controls_reference() {
  if (controls_panel) controls_panel->visible = true;
}

void TutorialUI::hide_controls_reference() {
  if (controls_panel) controls_panel->visible = false;
}

// Takes only red, green and blue from the colour; the flash starts at alpha 0.5 whatever alpha is
// passed. Each call adds its own rectangle, which frees itself after fading, so flashes can
// overlap.
void TutorialUI::flash_screen(const glm::vec4& color) {
  auto rect = std::make_unique<vz::ColorRect>("Flash");
  rect->full_rect = true;
  rect->mouse_filter = vz::Control::MouseFilter::IGNORE;
  rect->color = {color.r, color.g, color.b, 0.5f};
  rect->add_to_group("tutorial_flashes");
  vz::ColorRect* r = add_child(std::move(rect));
  auto fade = r->create_tween();
  fade->tween_field(&r->color.a, 0.0f, FLASH_TIME);
  fade->tween_callback([r] { r->queue_free(); });
}

int TutorialUI::flash_count() const {
  int n = 0;
  for (vz::Node* c : get_children())
    if (c->is_in_group("tutorial_flashes") && !c->is_queued_for_deletion()) ++n;
  return n;
}

void TutorialUI::update_energy(float current, float maximum) {
  // A maximum of zero or less, or a current value that is not finite, gives an empty bar instead
  // of a bad division. For example 45 of 60 is 0.75, a fill 240 pixels wide; 80 of 60 is held at
  // the full 320.
  const float fraction = maximum > 0.0f && std::isfinite(current) ? std::clamp(current / maximum, 0.0f, 1.0f) : 0.0f;
  if (energy_fill) {
    energy_fill->size.x = ENERGY_WIDTH * fraction;
    const auto c = hud::energy_color(fraction);
    energy_fill->color = {c.r, c.g, c.b, 0.9f};
  }
  if (energy_label) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "ENERGY %d / %d", static_cast<int>(std::max(0.0f, current)),
                  static_cast<int>(std::max(0.0f, maximum)));
    energy_label->text = buf;
  }
}

}  // namespace game
