#include "scripts/ui/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/vbox_container.h"
#include "scripts/services/audio_manager.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/services/player_data.h"
#include "scripts/services/server_rpc_client.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/hud_sources.h"
#include "scripts/ui/radar_display.h"
#include "scripts/ui/touch_controls.h"

namespace game {

namespace {

vz::Color rgba(const glm::vec3& c, float a = 1.0f) { return {c.r, c.g, c.b, a}; }

std::string hex_color(const glm::vec3& c) {
  char b[16];
  auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  std::snprintf(b, sizeof b, "#%02x%02x%02x", ch(c.r), ch(c.g), ch(c.b));
  return b;
}

// Assigns only when the text differs, keeping the label's buffer.
void set_text(vz::Label* label, const char* text, int length) {
  if (!label) return;
  const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
  if (label->text.size() == n && std::memcmp(label->text.data(), text, n) == 0) return;
  label->text.assign(text, n);
}

}  // namespace

HUD::HUD() : vz::CanvasLayer("HUD") {
  layer = 1;
  group_buf_.reserve(64);
  kill_lines_.reserve(16);
  notices_.reserve(8);
}

HUD::~HUD() = default;

void HUD::set_view(std::unique_ptr<HudView> view) {
  view_ = std::move(view);
  sources_ = dynamic_cast<HudSources*>(view_.get());
}

void HUD::_ready() {
  if (!view_) set_view(std::make_unique<HudSources>(*this));
  _find_nodes();
  vz::SceneTree* tree = get_tree();
  if (chat_button_) chat_button_->pressed.connect(this, [this] { _toggle_chat(); });
  if (chat_input_)
    chat_input_->text_submitted.connect(this, [this](const std::string&) { _send_chat(); });
  if (GameManager* gm = tree->service<GameManager>()) {
    gm->match_started.connect(this, [this](std::string mode, std::string map) { _on_match_started(mode, map); });
    gm->player_died.connect(this, [this](int victim, int killer) { _on_player_died(victim, killer); });
  }
  if (NetworkManager* net = tree->service<NetworkManager>())
    net->chat_message_received.connect(
        this, [this](int sender, std::string text, int channel) { _on_chat_received(sender, text, channel); });
  if (ServerRpcClient* relay = tree->service<ServerRpcClient>())
    relay->chat_received.connect(this, [this](std::string who, std::string text) { _on_relay_chat(who, text); });
  if (chat_panel_) chat_panel_->visible = false;
  _apply_control_scheme();

  HudMatchState m;
  view_->read_match(m);
  if (m.exploration) {
    for (vz::Control* c : {static_cast<vz::Control*>(timer_), static_cast<vz::Control*>(team1_),
                           static_cast<vz::Control*>(team2_), separator_, static_cast<vz::Control*>(kill_feed_)})
      if (c) c->visible = false;
    if (game_mode_) game_mode_->text = "EXPLORATION";
  }
}

void HUD::_find_nodes() {
  auto label = [this](const char* path) { return get_node_as<vz::Label>(path); };
  auto fill = [this](const char* path) { return get_node_as<vz::ColorRect>(path); };
  game_mode_ = label("TopBar/LeftInfo/GameMode");
  timer_ = label("TopBar/LeftInfo/Timer");
  team1_ = label("TopBar/Scores/Team1Score");
  team2_ = label("TopBar/Scores/Team2Score");
  separator_ = get_node_as<vz::Control>("TopBar/Scores/Separator");
  ping_ = label("TopBar/RightInfo/Ping");
  players_ = label("TopBar/RightInfo/Players");
  energy_bar_ = get_node_as<vz::Control>("EnergyBar");
  energy_fill_ = fill("EnergyBar/Fill");
  energy_label_ = label("EnergyBar/Label");
  bullets_ = label("WeaponInfo/BulletLevel");
  bombs_ = label("WeaponInfo/BombLevel");
  mines_ = label("WeaponInfo/Mines");
  burst_ = label("WeaponInfo/SpecialWeapons/Burst");
  thor_ = label("WeaponInfo/SpecialWeapons/Thor");
  repel_ = label("WeaponInfo/SpecialWeapons/Repel");
  kill_feed_ = get_node_as<vz::VBoxContainer>("KillFeed");
  chat_button_ = get_node_as<vz::Button>("ChatButton");
  chat_panel_ = get_node_as<vz::Control>("ChatPanel");
  chat_messages_ = get_node_as<vz::RichTextLabel>("ChatPanel/Messages");
  chat_input_ = get_node_as<vz::LineEdit>("ChatPanel/Input");
  notifications_ = get_node_as<vz::VBoxContainer>("Notifications");
  touch_placeholder_ = get_node_as<vz::Control>("TouchControls/LeftJoystick");
  gauges_ = get_node_as<vz::Control>("GaugesPanel");
  if (gauges_) {
    rpm_fill_ = fill("GaugesPanel/RPMBar/RPMFill");
    shield_fill_ = fill("GaugesPanel/ShieldBar/ShieldFill");
    damage_fill_ = fill("GaugesPanel/DamageBar/DamageFill");
    heat_fill_ = fill("GaugesPanel/HeatBar/HeatFill");
    speed_fill_ = fill("GaugesPanel/SpeedBar/SpeedFill");
    speed_value_ = label("GaugesPanel/SpeedValue");
    if (!speed_fill_ || !speed_value_) speed_fill_ = nullptr, speed_value_ = nullptr;
    atmosphere_ = label("GaugesPanel/AtmosphereStatus");
    autopilot_ = label("GaugesPanel/AutopilotStatus");
    collision_ = label("GaugesPanel/CollisionAlert");
  }
  radar_ = get_node_as<RadarDisplay>("Radar/RadarDisplay");
}

void HUD::_apply_control_scheme() {
  vz::SceneTree* tree = get_tree();
  vz::Platform& os = tree->os();
  const bool touch = os.is_mobile() || os.has_touchscreen();
  std::string scheme = "virtual_joystick";
  if (PlayerData* pd = tree->service<PlayerData>()) {
    vz::Variant v = pd->get_setting("control_scheme", scheme);
    if (v.is_string()) scheme = v.get<std::string>();
  }
  // The stick placeholder means nothing without a touch screen.
  if (touch_placeholder_) touch_placeholder_->visible = touch && scheme != "gyroscope";
  // The touch layer that actually steers the ship.
  if (touch && !get_node("TouchLayer")) {
    auto controls = std::make_unique<TouchControls>();
    controls->set_name("TouchLayer");
    add_child(std::move(controls));
  }
}

void HUD::set_local_player(BaseShip* player) {
  if (!player) return;
  if (sources_) sources_->bind(player);
  bound_ = true;
  player->energy_changed.connect(this, [this](float c, float m) { _on_energy_changed(c, m); });
  if (radar_) radar_->set_local_player(player);
}

// --- per frame ---------------------------------------------------------------------------

void HUD::_process(double delta) {
  time_ += delta;
  if (const glm::vec2 window = get_tree()->os().window_size; window != laid_out_) {
    laid_out_ = window;
    layout_hud_scene(*this, window);
  }
  _update_match();
  if (bound_ && view_->read_ship(ship_)) _update_ship(static_cast<float>(delta));
  _expire_lines();
  if (energy_bar_ && energy_flash_ < 0.2f) {
    energy_flash_ += static_cast<float>(delta);
    const glm::vec4 tint{1.5f, 0.5f, 0.5f, 1.0f};
    float t = std::min(energy_flash_, 0.2f);
    float k = t < 0.1f ? t / 0.1f : 1.0f - (t - 0.1f) / 0.1f;
    energy_bar_->modulate = glm::mix(glm::vec4(1.0f), tint, std::clamp(k, 0.0f, 1.0f));
  }
}

void HUD::_update_match() {
  view_->read_match(match_);
  if (!match_.exploration) {
    set_text(timer_, buf_, hud::format_timer(buf_, sizeof buf_, match_.match_duration, match_.match_time));
    set_text(team1_, buf_, std::snprintf(buf_, sizeof buf_, "%d", match_.team1_score));
    set_text(team2_, buf_, std::snprintf(buf_, sizeof buf_, "%d", match_.team2_score));
  }
  set_text(ping_, buf_, std::snprintf(buf_, sizeof buf_, "%dms", match_.ping_ms));
  set_text(players_, buf_, std::snprintf(buf_, sizeof buf_, "%d/%d", match_.player_count, MAX_PLAYERS_SHOWN));
}

void HUD::_set_fill(vz::ColorRect* fill, float fraction, const glm::vec3* color) {
  if (!fill) return;
  auto* bar = dynamic_cast<vz::Control*>(fill->get_parent());
  const float width = bar ? bar->size.x : fill->size.x;
  fill->position.x = 0.0f;
  fill->size.x = width * hud::clamp01(fraction);
  if (color) fill->color = rgba(*color, fill->color.a);
}

void HUD::_update_ship(float delta) {
  const HudShipState& s = ship_;
  if (s.has_energy) {
    float f = s.energy_max > 0.0f ? s.energy / s.energy_max : 0.0f;
    glm::vec3 c = hud::energy_color(f);
    _set_fill(energy_fill_, f, &c);
    set_text(energy_label_, buf_,
             std::snprintf(buf_, sizeof buf_, "%d / %d", static_cast<int>(s.energy), static_cast<int>(s.energy_max)));
  }
  set_text(bullets_, buf_, std::snprintf(buf_, sizeof buf_, "Bullets: L%d", s.bullet_level));
  set_text(bombs_, buf_, std::snprintf(buf_, sizeof buf_, "Bombs: L%d", s.bomb_level));
  set_text(mines_, buf_, std::snprintf(buf_, sizeof buf_, "Mines: %d", s.mine_count));
  const vz::Color lit{1.0f}, grey{0.5f, 0.5f, 0.5f, 1.0f};
  if (burst_) burst_->font_color = s.has_burst ? lit : grey;
  if (thor_) thor_->font_color = s.has_thor ? lit : grey;
  if (repel_) repel_->font_color = s.has_repel ? lit : grey;
  if (gauges_) _update_gauges(delta);
}

void HUD::_update_gauges(float delta) {
  const HudShipState& s = ship_;
  float rpm = s.max_rpm > 0.0f ? hud::clamp01(s.rpm / s.max_rpm) : 0.0f;
  glm::vec3 c = hud::rpm_color(rpm);
  _set_fill(rpm_fill_, rpm, &c);
  _set_fill(shield_fill_, s.has_shield ? 1.0f : 0.0f, nullptr);
  float health = s.has_energy && s.energy_max > 0.0f ? hud::clamp01(s.health / s.energy_max) : 1.0f;
  c = hud::health_color(health);
  _set_fill(damage_fill_, health, &c);
  float heat = s.has_atmosphere ? hud::clamp01(s.heat / 100.0f) : 0.0f;
  c = hud::heat_color(heat);
  _set_fill(heat_fill_, heat, &c);
  if (speed_fill_) {
    float f = hud::speed_fraction(s.speed, s.max_speed);
    c = hud::speed_color(f, s.overspeed, static_cast<long long>(time_ * 1000.0));
    _set_fill(speed_fill_, f, &c);
    float shown = std::isfinite(s.speed) ? std::min(s.speed * 10.0f, 1e9f) : 0.0f;
    set_text(speed_value_, buf_, std::snprintf(buf_, sizeof buf_, "%d km/h", static_cast<int>(shown)));
  }
  if (atmosphere_) {
    if (s.has_atmosphere && s.in_atmosphere) {
      const char* layer_text = hud::layer_name(s.layer);
      int n = s.planet.empty() ? std::snprintf(buf_, sizeof buf_, "%s", layer_text)
                               : std::snprintf(buf_, sizeof buf_, "%s - %s", s.planet.c_str(), layer_text);
      set_text(atmosphere_, buf_, std::min(n, static_cast<int>(sizeof buf_) - 1));
      atmosphere_->font_color = {0.5f, 0.8f, 1.0f, 1.0f};
    } else {
      set_text(atmosphere_, buf_, 0);
    }
  }
  if (autopilot_) {
    if (s.has_autopilot && s.autopilot_active) {
      set_text(autopilot_, buf_, std::snprintf(buf_, sizeof buf_, "AUTOPILOT: %.0f", s.autopilot_target_speed));
      autopilot_->font_color = {0.2f, 1.0f, 0.4f, 1.0f};
    } else {
      set_text(autopilot_, buf_, 0);
    }
  }
  _update_proximity(delta);
}

void HUD::_update_proximity(float delta) {
  hud::ProximityScan scan;
  vz::SceneTree* tree = get_tree();
  struct Kind {
    const char* group;
    const char* name;
    float default_radius;
    bool has_radius;
  };
  static constexpr Kind KINDS[] = {
      {"planets", "PLANET", 50.0f, true}, {"asteroids", "ASTEROID", 10.0f, true}, {"structures", "STRUCTURE", 0.0f, false}};
  for (const Kind& k : KINDS) {
    tree->get_nodes_in_group(k.group, group_buf_);
    for (vz::Node* n : group_buf_) {
      auto* n3 = dynamic_cast<vz::Node3D*>(n);
      if (!n3) continue;
      float d = glm::length(n3->get_global_position() - ship_.position);
      if (k.has_radius) {
        vz::Variant r = n3->get_meta("radius");
        d -= r.is_number() ? r.get<float>() : k.default_radius;
      }
      scan.consider(d, k.name);
    }
  }
  hud::Rgb tint{1.0f};
  int n = proximity_.update(scan, delta, buf_, sizeof buf_, tint);
  set_text(collision_, buf_, n);
  if (collision_ && n > 0) collision_->font_color = rgba(tint);
}

void HUD::_expire_lines() {
  bool expired = false;
  for (auto it = kill_lines_.begin(); it != kill_lines_.end();) {
    if (it->expires <= time_) {
      if (vz::Control* c = it->node.get()) c->queue_free();
      it = kill_lines_.erase(it);
      expired = true;
    } else {
      ++it;
    }
  }
  if (expired)
    while (kill_lines_.size() > MAX_KILL_LINES) {
      if (vz::Control* c = kill_lines_.front().node.get()) c->queue_free();
      kill_lines_.erase(kill_lines_.begin());
    }
  for (auto it = notices_.begin(); it != notices_.end();) {
    vz::Control* c = it->node.get();
    double left = it->expires - time_;
    if (!c || left <= 0.0) {
      if (c) c->queue_free();
      it = notices_.erase(it);
      continue;
    }
    // The last half second fades the line out.
    c->modulate.a = static_cast<float>(std::clamp(left / 0.5, 0.0, 1.0));
    ++it;
  }
}

// --- events --------------------------------------------------------------------------------

std::string HUD::_name_of(int player_id, const char* fallback, int* team) const {
  std::string name = fallback;
  int t = 1;
  if (view_ && !view_->player_record(player_id, name, t)) name = fallback;
  if (team) *team = t;
  return name;
}

void HUD::_add_feed_line(const std::string& text) {
  if (!kill_feed_) return;
  auto line = std::make_unique<vz::Label>("KillLine", text);
  line->horizontal_alignment = vz::Label::Align::RIGHT;
  line->font_size = 14;
  vz::Control* added = kill_feed_->add_child(std::move(line));
  kill_lines_.push_back({added, time_ + KILL_LINE_TIME, KILL_LINE_TIME});
}

void HUD::add_kill_message(const std::string& killer_name, const std::string& victim_name, const std::string& weapon) {
  std::string text = killer_name + " killed " + victim_name;
  if (!weapon.empty()) text += " [" + weapon + "]";
  _add_feed_line(text);
}

void HUD::_on_player_died(int player_id, int killer_id) {
  std::string victim = _name_of(player_id, "Unknown");
  if (killer_id == 0) {
    _add_feed_line(victim + " was destroyed");
    return;
  }
  add_kill_message(_name_of(killer_id, "Unknown"), victim);
}

void HUD::_on_match_started(const std::string& mode, const std::string&) {
  if (!game_mode_) return;
  std::string upper = mode;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  game_mode_->text = upper;
}

void HUD::show_notification(const std::string& text, double duration) {
  if (!notifications_) return;
  auto line = std::make_unique<vz::Label>("Notice", text);
  line->horizontal_alignment = vz::Label::Align::CENTER;
  line->font_size = 24;
  vz::Control* added = notifications_->add_child(std::move(line));
  notices_.push_back({added, time_ + std::max(duration, 0.5), duration});
}

void HUD::show_flag_notification(const std::string& event, int team) {
  const char* side = team == 1 ? "Blue" : "Red";
  std::string text;
  if (event == "taken") text = std::string(side) + " team's flag was taken!";
  else if (event == "captured") text = std::string(side) + " team captured the flag!";
  else if (event == "returned") text = std::string(side) + " team's flag was returned!";
  show_notification(text);
  if (AudioManager* audio = get_tree() ? get_tree()->service<AudioManager>() : nullptr)
    audio->play_sfx_2d("flag_" + event);
}

void HUD::_on_energy_changed(float current, float maximum) {
  if (maximum > 0.0f && current / maximum < 0.25f) energy_flash_ = 0.0f;
}

void HUD::_toggle_chat() {
  chat_open_ = !chat_open_;
  if (chat_panel_) chat_panel_->visible = chat_open_;
  if (chat_open_ && chat_input_) chat_input_->grab_focus();
}

void HUD::_send_chat() {
  if (!chat_input_) return;
  // What the server would forward: no control characters, capped.
  std::string line = NetworkManager::sanitize_chat(chat_input_->get_text());
  if (hud::is_blank(line.data(), line.size())) return;
  if (!view_ || !view_->can_send_chat()) return;
  view_->send_chat(line);
  chat_input_->clear();
}

void HUD::_on_chat_received(int sender_id, const std::string& message, int) {
  int team = 1;
  std::string name = _name_of(sender_id, "Player", &team);
  if (!chat_messages_) return;
  chat_messages_->append_text("[color=" + hex_color(team == 1 ? COLOR_TEAM1 : COLOR_TEAM2) + "]");
  chat_messages_->add_text(name + ": ");
  chat_messages_->append_text("[/color]");
  chat_messages_->add_text(message);
  chat_messages_->append_text("\n");
}

void HUD::_on_relay_chat(const std::string& sender, const std::string& message) {
  if (!chat_messages_) return;
  // The relay names the writer; its team colour comes from the roster when
  // a record carries that name.
  int team = 1;
  if (GameManager* gm = get_tree() ? get_tree()->service<GameManager>() : nullptr)
    for (const auto& [id, rec] : gm->player_data)
      if (rec.is_object() && rec.contains("username") && rec["username"] == sender) {
        if (rec.contains("team") && rec["team"].is_number_integer()) team = rec["team"].get<int>();
        break;
      }
  chat_messages_->append_text("[color=" + hex_color(team == 1 ? COLOR_TEAM1 : COLOR_TEAM2) + "]");
  chat_messages_->add_text(sender + ": ");
  chat_messages_->append_text("[/color]");
  chat_messages_->add_text(message);
  chat_messages_->append_text("\n");
}

}  // namespace game
