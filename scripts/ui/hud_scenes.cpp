/*
 * Builds the HUD's node tree, places its panels for a window size and registers the factories for
 * the HUD and two other UI scenes. Small helpers create each child, hand it to its parent and
 * return a plain pointer for further set-up. Building fixes names, sizes, colours and the
 * positions inside each panel; layout then finds the panels by path and sets what depends on the
 * window. The node names therefore tie the two steps together, and layout can run again for
 * another size without rebuilding.
 */
#include "scripts/ui/hud_scenes.h"

#include <memory>

#include "engine/core/scene_registry.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/panel.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/vbox_container.h"
#include "scripts/ui/docked_startup_ui.h"
#include "scripts/ui/hud.h"
#include "scripts/ui/radar_display.h"
#include "scripts/ui/touch_controls.h"

namespace game {

namespace {

// The parent takes over the child, so the unique_ptr passed in is spent; later changes go through
// the returned pointer, which does not own the node.
template <class T>
T* add(vz::Node* parent, std::unique_ptr<T> child) {
  return parent->add_child(std::move(child));
}

vz::Control* box(vz::Node* parent, const char* name) { return add(parent, std::make_unique<vz::Control>(name)); }

// The position is relative to the parent. No size is set here, so a caller that wants centred text
// must also give the label a width.
vz::Label* label(vz::Node* parent, const char* name, const char* text, int size, glm::vec2 at,
                 vz::Color color = vz::Color(1.0f)) {
  auto l = std::make_unique<vz::Label>(name, text);
  l->font_size = size;
  l->font_color = color;
  l->position = at;
  return add(parent, std::move(l));
}

// A gauge: a dark track with its fill, and a caption to its left.
void gauge(vz::Control* panel, const char* bar, const char* fill, const char* caption, float y, vz::Color color) {
  // The caption's node name is derived from the bar's, so "RPMBar" gets "RPMBarCaption" and names
  // stay distinct within the panel.
  label(panel, (std::string(bar) + "Caption").c_str(), caption, 12, {0.0f, y - 2.0f}, {0.7f, 0.8f, 0.8f, 1.0f});
  auto track = std::make_unique<vz::ColorRect>(bar);
  track->color = {0.05f, 0.08f, 0.1f, 0.8f};
  track->position = {48.0f, y};
  track->size = {150.0f, 12.0f};
  vz::ColorRect* t = add(static_cast<vz::Node*>(panel), std::move(track));
  // The fill is a child of the track and starts at the track's full 150 by 12, so it moves with
  // the track and shows a full gauge until its size is changed.
  auto f = std::make_unique<vz::ColorRect>(fill);
  f->color = color;
  f->size = {150.0f, 12.0f};
  add(static_cast<vz::Node*>(t), std::move(f));
}

}  // namespace

std::unique_ptr<HUD> build_hud_scene() {
  auto hud = std::make_unique<HUD>();
  vz::Node* root = hud.get();

  vz::Control* top = box(root, "TopBar");
  vz::Control* left = box(top, "LeftInfo");
  label(left, "GameMode", "DEATHMATCH", 16, {0.0f, 0.0f}, {0.7f, 0.9f, 1.0f, 1.0f});
  label(left, "Timer", "0:00", 22, {0.0f, 20.0f});
  vz::Control* scores = box(top, "Scores");
  label(scores, "Team1Score", "0", 26, {0.0f, 0.0f}, {0.3f, 0.7f, 1.0f, 1.0f});
  label(scores, "Separator", "-", 26, {44.0f, 0.0f}, {0.8f, 0.8f, 0.8f, 1.0f});
  label(scores, "Team2Score", "0", 26, {70.0f, 0.0f}, {1.0f, 0.3f, 0.3f, 1.0f});
  vz::Control* right = box(top, "RightInfo");
  label(right, "Ping", "0ms", 14, {0.0f, 0.0f}, {0.7f, 0.9f, 0.7f, 1.0f});
  label(right, "Players", "0/32", 14, {0.0f, 18.0f}, {0.8f, 0.8f, 0.8f, 1.0f});

  // Back, fill and numbers all copy this size. The 320 width is also tied to layout_hud_scene,
  // which subtracts half of it to centre the bar.
  vz::Control* energy = box(root, "EnergyBar");
  energy->size = {320.0f, 22.0f};
  auto back = std::make_unique<vz::ColorRect>("Back");
  back->color = {0.05f, 0.05f, 0.08f, 0.75f};
  back->size = energy->size;
  add(static_cast<vz::Node*>(energy), std::move(back));
  auto fill = std::make_unique<vz::ColorRect>("Fill");
  // Same colour as the top band of energy_color, with an alpha that Rgb does not carry.
  fill->color = {0.1f, 0.9f, 0.4f, 0.9f};
  fill->size = energy->size;
  add(static_cast<vz::Node*>(energy), std::move(fill));
  vz::Label* numbers = label(energy, "Label", "0 / 0", 15, {0.0f, 1.0f});
  numbers->size = energy->size;
  numbers->horizontal_alignment = vz::Label::Align::CENTER;

  vz::Control* weapons = box(root, "WeaponInfo");
  label(weapons, "BulletLevel", "Bullets: L1", 14, {0.0f, 0.0f});
  label(weapons, "BombLevel", "Bombs: L1", 14, {0.0f, 18.0f});
  label(weapons, "Mines", "Mines: 0", 14, {0.0f, 36.0f});
  vz::Control* specials = box(weapons, "SpecialWeapons");
  specials->position = {0.0f, 58.0f};
  const vz::Color grey{0.5f, 0.5f, 0.5f, 1.0f};
  label(specials, "Burst", "BURST", 13, {0.0f, 0.0f}, grey);
  label(specials, "Thor", "THOR", 13, {56.0f, 0.0f}, grey);
  label(specials, "Repel", "REPEL", 13, {104.0f, 0.0f}, grey);

  // The feed's 360 by 140 area lies over the arena, so it ignores the mouse rather than catch
  // clicks there.
  auto feed = std::make_unique<vz::VBoxContainer>("KillFeed");
  feed->size = {360.0f, 140.0f};
  feed->mouse_filter = vz::Control::MouseFilter::IGNORE;
  add(root, std::move(feed));

  auto chat_button = std::make_unique<vz::Button>("ChatButton", "CHAT");
  chat_button->size = {72.0f, 28.0f};
  chat_button->font_size = 14;
  add(root, std::move(chat_button));
  // The contents leave an 8 pixel margin in the 400 by 210 panel: both children span x 8 to 392,
  // the messages end at y 168, and the input runs from 174 to 202. Resizing the panel means
  // changing these numbers too.
  auto panel = std::make_unique<vz::Panel>("ChatPanel");
  panel->size = {400.0f, 210.0f};
  panel->style.bg_color = {0.02f, 0.04f, 0.08f, 0.8f};
  panel->style.border_color = {0.2f, 0.4f, 0.6f, 0.8f};
  panel->style.border_width = 1.0f;
  panel->style.corner_radius = 4.0f;
  vz::Panel* chat = add(root, std::move(panel));
  auto messages = std::make_unique<vz::RichTextLabel>("Messages");
  messages->position = {8.0f, 8.0f};
  messages->size = {384.0f, 160.0f};
  messages->font_size = 14;
  messages->scroll_following = true;
  add(static_cast<vz::Node*>(chat), std::move(messages));
  auto input = std::make_unique<vz::LineEdit>("Input");
  input->position = {8.0f, 174.0f};
  input->size = {384.0f, 28.0f};
  input->placeholder_text = "Say something...";
  input->focus_mode = vz::Control::FocusMode::ALL;
  add(static_cast<vz::Node*>(chat), std::move(input));

  auto notes = std::make_unique<vz::VBoxContainer>("Notifications");
  notes->size = {640.0f, 200.0f};
  notes->mouse_filter = vz::Control::MouseFilter::IGNORE;
  add(root, std::move(notes));

  vz::Control* touch = box(root, "TouchControls");
  touch->mouse_filter = vz::Control::MouseFilter::IGNORE;
  vz::Control* stick = box(touch, "LeftJoystick");
  stick->size = {200.0f, 200.0f};
  stick->mouse_filter = vz::Control::MouseFilter::IGNORE;
  // The circle is centred in the 200 by 200 box and its radius of 96 leaves 4 pixels on each side.
  // The lambda captures nothing, so it holds no pointer that could outlive the tree.
  stick->on_draw = [](vz::Canvas& c) { c.draw_circle({100.0f, 100.0f}, 96.0f, {0.2f, 0.4f, 0.8f, 0.25f}); };

  vz::Control* gauges = box(root, "GaugesPanel");
  gauges->size = {210.0f, 170.0f};
  // Bars stand 18 pixels apart. Apart from the shield, which has no colour function, the starting
  // colours match the calm bands in hud_readouts.
  gauge(gauges, "RPMBar", "RPMFill", "RPM", 0.0f, {0.2f, 0.8f, 1.0f, 0.9f});
  gauge(gauges, "ShieldBar", "ShieldFill", "SHIELD", 18.0f, {0.4f, 0.6f, 1.0f, 0.9f});
  gauge(gauges, "DamageBar", "DamageFill", "HULL", 36.0f, {0.2f, 0.9f, 0.3f, 0.9f});
  gauge(gauges, "HeatBar", "HeatFill", "HEAT", 54.0f, {1.0f, 0.6f, 0.2f, 0.9f});
  gauge(gauges, "SpeedBar", "SpeedFill", "SPEED", 72.0f, {0.2f, 1.0f, 0.4f, 0.9f});
  label(gauges, "SpeedValue", "0 km/h", 14, {48.0f, 88.0f});
  label(gauges, "AtmosphereStatus", "", 13, {0.0f, 108.0f});
  label(gauges, "AutopilotStatus", "", 13, {0.0f, 126.0f});
  // The text is centred within a width of 400, which layout_hud_scene relies on when it subtracts
  // 200 from the middle of the window.
  vz::Label* alert = label(gauges, "CollisionAlert", "", 22, {0.0f, 0.0f});
  alert->horizontal_alignment = vz::Label::Align::CENTER;
  alert->size = {400.0f, 30.0f};

  vz::Control* radar_box = box(root, "Radar");
  radar_box->size = {180.0f, 180.0f};
  auto radar = std::make_unique<RadarDisplay>();
  radar->size = {180.0f, 180.0f};
  add(static_cast<vz::Node*>(radar_box), std::move(radar));

  // This has to follow the building, because layout looks nodes up by path and passes over those
  // it does not find. The size is only a starting one; another window needs a further layout call.
  layout_hud_scene(*hud, {1280.0f, 720.0f});
  return hud;
}

void layout_hud_scene(HUD& hud, glm::vec2 s) {
  // A path that finds no control is skipped silently, so a node renamed in build_hud_scene but not
  // here simply keeps its old position.
  auto at = [&](const char* path, glm::vec2 p) {
    if (auto* c = hud.get_node_as<vz::Control>(path)) c->position = p;
  };
  at("TopBar", {0.0f, 0.0f});
  at("TopBar/LeftInfo", {16.0f, 10.0f});
  at("TopBar/Scores", {s.x / 2.0f - 48.0f, 10.0f});
  at("TopBar/RightInfo", {s.x - 120.0f, 10.0f});
  at("Radar", {16.0f, 64.0f});
  // Centred panels subtract half their width and right-hand ones their width plus a margin. At
  // 1280 by 720 the energy bar sits at (480, 676) and spans x 480 to 800; the kill feed starts at
  // 904 and ends at 1264, 16 pixels from the edge.
  at("EnergyBar", {s.x / 2.0f - 160.0f, s.y - 44.0f});
  at("WeaponInfo", {16.0f, s.y - 92.0f});
  at("KillFeed", {s.x - 376.0f, 56.0f});
  // The left column is stacked up from the bottom edge with 10 pixel gaps: at height 720 the chat
  // panel covers y 370 to 580, the button 590 to 618, and the weapons start at 628.
  at("ChatButton", {16.0f, s.y - 130.0f});
  at("ChatPanel", {16.0f, s.y - 350.0f});
  at("Notifications", {s.x / 2.0f - 320.0f, 110.0f});
  at("TouchControls/LeftJoystick", {60.0f, s.y - 300.0f});
  // Kept in a variable because the alert's position below is worked out from it. At 1280 by 720 it
  // is (1054, 540), so the alert's target of (440, 72) becomes the offset (-614, -468) within the
  // panel.
  const glm::vec2 gauges{s.x - 226.0f, s.y - 180.0f};
  at("GaugesPanel", gauges);
  // The alert belongs to the gauges but reads best at the top centre.
  at("GaugesPanel/CollisionAlert", glm::vec2(s.x / 2.0f - 200.0f, 72.0f) - gauges);
}

// Each factory makes a new tree on every call and gives it to the caller as a vz::Node. The HUD
// one arrives already laid out for 1280 by 720.
void register_hud_scenes(vz::SceneRegistry& registry) {
  registry.add("scenes/game/hud", [] { return std::unique_ptr<vz::Node>(build_hud_scene()); });
  registry.add("scenes/ui/docked_startup_ui", [] { return std::unique_ptr<vz::Node>(std::make_unique<DockedStartupUI>()); });
  registry.add("scenes/ui/touch_controls", [] { return std::unique_ptr<vz::Node>(std::make_unique<TouchControls>()); });
}

}  // namespace game
