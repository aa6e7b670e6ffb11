/*
 * Shared helpers for the screens: swapping one screen for another, playing interface sounds,
 * cleaning and shortening text for display, and building widgets in a common look. The scene and
 * sound helpers find their nodes through the tree of the node passed in and do nothing without
 * one. The look builders return unique_ptrs, so the caller owns a widget until it is added to a
 * parent.
 */
#include "scripts/ui/screen_kit.h"

#include <cstdio>

#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/container.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/style_box.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/color_rect.h"
#include "scripts/main/main.h"
#include "scripts/services/ui_sounds.h"

namespace game {

// False means the scene is not registered or the node is in no tree, and nothing was queued. True
// means only that the swap will be tried later.
bool change_screen(vz::Node* from, const std::string& path) {
  vz::SceneTree* tree = from ? from->get_tree() : nullptr;
  if (!tree || !tree->scenes().has(path)) return false;
  vz::NodeRef<vz::Node> screen(from);
  vz::NodeRef<Main> main(dynamic_cast<Main*>(tree->get_root()->find_child("Main", false)));
  // Deferred because callers are often signal handlers of the very screen being replaced. Either
  // node may be gone by the time this runs, hence the NodeRefs in place of raw pointers.
  tree->call_deferred([tree, screen, main, path] {
    // When a live Main exists it does the change; the code below swaps the node in place for trees
    // without one.
    if (Main* m = main.get(); m && !m->is_queued_for_deletion()) {
      m->change_scene(path);
      return;
    }
    vz::Node* old = screen.get();
    vz::Node* parent = old ? old->get_parent() : nullptr;
    // A screen already freed or taken out of its parent, for instance by an earlier queued swap,
    // ends the matter here.
    if (!parent) return;
    auto next = tree->scenes().instantiate(path);
    // Holds the old screen until the lambda ends, so it is destroyed only after the new one has
    // been added.
    std::unique_ptr<vz::Node> gone = parent->remove_child(old);
    if (next) parent->add_child(std::move(next));
  });
  return true;
}

UiSounds* ui_sounds(const vz::Node* from) {
  vz::SceneTree* tree = from ? from->get_tree() : nullptr;
  if (!tree) return nullptr;
  return dynamic_cast<UiSounds*>(tree->get_root()->find_child(UiSounds::NODE_NAME, false));
}

void play_ui_sound(const vz::Node* from, const std::string& name) {
  if (UiSounds* s = ui_sounds(from)) s->play_ui_sound(name);
}

void play_sfx_2d(const vz::Node* from, const std::string& name) {
  if (UiSounds* s = ui_sounds(from)) s->play_sfx_2d(name);
}

// Keeps at most max_chars UTF-8 characters and never cuts one in half. Dropped bytes and control
// characters do not count towards the limit.
std::string plain_text(std::string_view text, std::size_t max_chars) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < max_chars;) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xC3 starts a two-byte character, while a stray continuation
    // byte such as 0xA9 gives 0 and is rejected.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // The length check comes first, so a character cut off at the end of the text is dropped
    // without reading past it.
    bool ok = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      // Skips a single byte, so a valid character right after a broken one is still found.
      ++i;
      continue;
    }
    // C0 controls, DEL and the C1 controls (U+0080..U+009F) go.
    bool control = (len == 1 && (c < 0x20 || c == 0x7F)) ||
                   (len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    if (!control) {
      out.append(text.substr(i, len));
      ++chars;
    }
    i += len;
  }
  return out;
}

// 999 stays "999", 1500 becomes "1.5K" and 2500000 becomes "2.5M". Negative values fail both
// thresholds and are printed in full.
std::string format_compact(long long value) {
  char buf[32];
  if (value >= 1000000)
    std::snprintf(buf, sizeof buf, "%.1fM", static_cast<double>(value) / 1000000.0);
  else if (value >= 1000)
    std::snprintf(buf, sizeof buf, "%.1fK", static_cast<double>(value) / 1000.0);
  else
    std::snprintf(buf, sizeof buf, "%lld", value);
  return buf;
}

namespace look {

std::shared_ptr<vz::StyleBox> panel_style(vz::Color bg, float border) {
  auto s = std::make_shared<vz::StyleBox>();
  s->bg_color = bg;
  s->border_width = border;
  s->border_color = {0.25f, 0.45f, 0.7f, 0.8f};
  s->corner_radius = 6.0f;
  s->content_margin = 16.0f;
  return s;
}

std::unique_ptr<vz::Button> button(const std::string& name, const std::string& text, glm::vec2 min_size) {
  auto b = std::make_unique<vz::Button>(name, text);
  b->custom_minimum_size = min_size;
  b->font_size = 18;
  return b;
}

std::unique_ptr<vz::LineEdit> field(const std::string& name, const std::string& placeholder, bool secret) {
  auto f = std::make_unique<vz::LineEdit>(name);
  f->placeholder_text = placeholder;
  f->secret = secret;
  f->custom_minimum_size = {320.0f, 36.0f};
  f->font_size = 18;
  // The cap applies to every field built here, secret ones included.
  f->max_length = 128;
  return f;
}

void add_background(vz::Control& screen) {
  auto bg = std::make_unique<vz::ColorRect>("Background");
  bg->full_rect = true;
  bg->color = BACKGROUND;
  // The backdrop covers the whole screen, so it must not take mouse input meant for the controls.
  bg->mouse_filter = vz::Control::MouseFilter::IGNORE;
  screen.add_child(std::move(bg));
}

std::unique_ptr<vz::MarginContainer> page_margin() {
  auto margin = std::make_unique<vz::MarginContainer>("Margin");
  margin->full_rect = true;
  for (const char* side : {"margin_left", "margin_right", "margin_top", "margin_bottom"})
    margin->add_theme_constant_override(side, 32);
  return margin;
}

std::unique_ptr<vz::Label> label(const std::string& name, const std::string& text, int font_size, vz::Color color) {
  auto l = std::make_unique<vz::Label>(name, text);
  l->font_size = font_size;
  l->font_color = color;
  return l;
}

}  // namespace look

}  // namespace game
