#pragma once
// The in-flight heads-up display: a screen-space layer over the arena with
// the match read-outs (mode, time left, scores, ping, players), the bound
// ship's read-outs (energy, weapons, engine, shield, health, heat, speed,
// atmosphere, autopilot, proximity), the kill feed, the chat and passing
// notifications, and the radar. The arena instances it from
// "scenes/game/hud" and binds it with set_local_player.
//
// Every frame it reads its sources through a HudView and writes into the
// labels and fills it found by name when it entered the scene; the frame's
// work reuses the labels' strings and one text buffer, so an unchanged or
// same-length read-out allocates nothing.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/canvas_layer.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/vbox_container.h"
#include "scripts/game/local_player_view.h"
#include "scripts/ui/hud_readouts.h"
#include "scripts/ui/hud_view.h"

namespace vz {
class Button;
class LineEdit;
class RichTextLabel;
class VBoxContainer;
}  // namespace vz

namespace game {

class HudSources;
class RadarDisplay;

class HUD : public vz::CanvasLayer, public LocalPlayerView {
 public:
  static constexpr glm::vec3 COLOR_LOW_ENERGY{1.0f, 0.3f, 0.1f};
  static constexpr glm::vec3 COLOR_MED_ENERGY{1.0f, 0.8f, 0.1f};
  static constexpr glm::vec3 COLOR_HIGH_ENERGY{0.1f, 0.9f, 0.4f};
  static constexpr glm::vec3 COLOR_TEAM1{0.3f, 0.7f, 1.0f};
  static constexpr glm::vec3 COLOR_TEAM2{1.0f, 0.3f, 0.3f};
  static constexpr double KILL_LINE_TIME = 5.0;
  static constexpr std::size_t MAX_KILL_LINES = 5;
  static constexpr int MAX_PLAYERS_SHOWN = 32;

  HUD();
  ~HUD() override;

  // A view other than the live services (tests); set before entering the tree.
  void set_view(std::unique_ptr<HudView> view);

  void set_local_player(BaseShip* player) override;
  void add_kill_message(const std::string& killer_name, const std::string& victim_name,
                        const std::string& weapon = {});
  void show_notification(const std::string& text, double duration = 3.0);
  void show_flag_notification(const std::string& event, int team);

  // What the game's signals deliver, callable directly.
  void _on_match_started(const std::string& mode, const std::string& map);
  void _on_player_died(int player_id, int killer_id);
  void _on_chat_received(int sender_id, const std::string& message, int channel);
  // A relay chat line: the server already names the writer.
  void _on_relay_chat(const std::string& sender, const std::string& message);
  void _on_energy_changed(float current, float maximum);
  void _send_chat();
  void _toggle_chat();

  bool is_chat_open() const { return chat_open_; }
  float proximity_flash_timer() const { return proximity_.flash_timer; }
  std::size_t kill_line_count() const { return kill_lines_.size(); }
  RadarDisplay* radar() const { return radar_; }

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  struct TimedLine {
    vz::NodeRef<vz::Control> node;
    double expires = 0.0;
    double duration = 0.0;
  };
  void _find_nodes();
  void _apply_control_scheme();
  void _update_match();
  void _update_ship(float delta);
  void _update_gauges(float delta);
  void _update_proximity(float delta);
  void _expire_lines();
  void _add_feed_line(const std::string& text);
  void _show_line(const char* text, int length, vz::Label* label);
  void _set_fill(vz::ColorRect* fill, float fraction, const glm::vec3* color);
  std::string _name_of(int player_id, const char* fallback, int* team = nullptr) const;

  std::unique_ptr<HudView> view_;
  HudSources* sources_ = nullptr;  // view_ when it is the live adapter
  HudMatchState match_;
  HudShipState ship_;
  bool bound_ = false;
  bool chat_open_ = false;
  double time_ = 0.0;
  glm::vec2 laid_out_{0.0f};
  float energy_flash_ = 1.0f;  // seconds into the low-energy flash; done from 0.2
  hud::ProximityAlert proximity_;
  char buf_[128] = {};
  std::vector<vz::Node*> group_buf_;
  std::vector<TimedLine> kill_lines_;
  std::vector<TimedLine> notices_;

  vz::Label *game_mode_ = nullptr, *timer_ = nullptr, *team1_ = nullptr, *team2_ = nullptr, *ping_ = nullptr,
            *players_ = nullptr, *energy_label_ = nullptr, *bullets_ = nullptr, *bombs_ = nullptr,
            *mines_ = nullptr, *burst_ = nullptr, *thor_ = nullptr, *repel_ = nullptr, *speed_value_ = nullptr,
            *atmosphere_ = nullptr, *autopilot_ = nullptr, *collision_ = nullptr;
  vz::Control *separator_ = nullptr, *energy_bar_ = nullptr, *chat_panel_ = nullptr, *gauges_ = nullptr,
              *touch_placeholder_ = nullptr;
  vz::ColorRect *energy_fill_ = nullptr, *rpm_fill_ = nullptr, *shield_fill_ = nullptr, *damage_fill_ = nullptr,
                *heat_fill_ = nullptr, *speed_fill_ = nullptr;
  vz::VBoxContainer *kill_feed_ = nullptr, *notifications_ = nullptr;
  vz::Button* chat_button_ = nullptr;
  vz::RichTextLabel* chat_messages_ = nullptr;
  vz::LineEdit* chat_input_ = nullptr;
  RadarDisplay* radar_ = nullptr;
};

// Builds the HUD with every node it reads, laid out for the window.
std::unique_ptr<HUD> build_hud_scene();
// Places the HUD's panels for a window of `size` pixels.
void layout_hud_scene(HUD& hud, glm::vec2 size);

}  // namespace game
