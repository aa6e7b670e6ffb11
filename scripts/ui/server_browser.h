#pragma once
// The game-server browser: the servers the account service lists, filtered
// by mode and region, with their fill and latency; joining one opens the
// link to it (ten seconds at most) and hands over to the lobby. Loading and
// connecting are independent: quick play keeps the rows joinable.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/vbox_container.h"

namespace vz {
class Button;
class ColorRect;
class OptionButton;
class VBoxContainer;
class Timer;
}  // namespace vz

namespace game {

class APIClient;
class ServerJoiner;

// One listed server: strip, title, details, players, latency, join button.
// A click selects it, a double click (or its button) joins it.
class ServerRow : public vz::Control {
 public:
  static constexpr double DOUBLE_CLICK_SECONDS = 0.4;
  explicit ServerRow(const vz::Variant& rec);
  ~ServerRow() override;

 private:
  std::unique_ptr<vz::Variant> record_box_;

 public:
  vz::Variant& record;
  vz::ColorRect* strip = nullptr;
  vz::Label* title = nullptr;
  vz::Label* details = nullptr;
  vz::Label* players = nullptr;
  vz::Label* ping = nullptr;
  vz::Button* join_button = nullptr;
  bool selected = false;
  vz::Signal<> clicked;
  vz::Signal<> activated;
  void _gui_input(vz::InputEvent& e) override;
  void _process(double delta) override;
  void _draw_self(vz::Canvas& canvas) override;

 private:
  double last_click_ = -1.0;
};

class ServerBrowser : public vz::Control {
  // Declared first: the references below bind to them.
  std::unique_ptr<vz::Variant> servers_box_;
  std::unique_ptr<vz::Variant> selected_box_;

 public:
  static constexpr const char* SCENE = "scenes/ui/server_browser";
  static constexpr const char* LOBBY_SCENE = "scenes/ui/lobby";
  static constexpr const char* MAIN_MENU_SCENE = "scenes/ui/main_menu";
  static constexpr double CONNECT_TIMEOUT = 10.0;

  struct Choice {
    const char* label;
    const char* word;
  };
  static const std::vector<Choice>& mode_choices();
  static const std::vector<Choice>& region_choices();

  ServerBrowser();

  vz::Variant& servers;  // the last list received
  vz::Variant& selected_server;
  bool is_loading = false;
  bool _is_connecting = false;

  vz::OptionButton* mode_filter = nullptr;
  vz::OptionButton* region_filter = nullptr;
  vz::Button* refresh_button = nullptr;
  vz::Button* quick_play_button = nullptr;
  vz::Button* back_button = nullptr;
  vz::Label* status_label = nullptr;
  vz::Label* players_label = nullptr;
  vz::Label* loading_indicator = nullptr;
  vz::VBoxContainer* rows_box = nullptr;
  std::vector<ServerRow*> rows;

  vz::Signal<vz::Variant> server_selected;
  vz::Signal<int> join_requested;
  vz::Signal<> quick_play_requested;
  vz::Signal<> refresh_requested;
  vz::Signal<> back_pressed;

  void refresh_servers();
  void select_mode(const std::string& mode_word);
  void select_region(const std::string& region_code);
  int get_server_count() const;
  int get_total_players() const;

  void _join_server(const vz::Variant& record);
  void _on_quick_play_pressed();
  void _on_back_pressed();
  void _on_request_completed(const std::string& endpoint, bool success, const vz::Variant& reply);

  // Row looks, from the record's values.
  static std::string mode_name(const std::string& word);
  static vz::Color status_color(const std::string& status);
  static vz::Color fill_color(int current, int maximum);
  static vz::Color ping_color(int ping_ms);
  // A record's value with its default when absent or of another type.
  static int int_of(const vz::Variant& rec, const char* key, int fallback);
  static std::string text_of(const vz::Variant& rec, const char* key, const std::string& fallback);
  static bool bool_of(const vz::Variant& rec, const char* key, bool fallback);

  void _ready() override;
  void _unhandled_input(vz::InputEvent& event) override;
  ~ServerBrowser() override;

 private:
  APIClient* _api() const;
  ServerJoiner* _joiner() const;
  void _set_status(const std::string& text, bool error = false);
  void _build_rows();
  void _on_connected();
  void _on_connection_failed();
  void _on_timeout(int attempt);
  void _drop_listeners();
  void _connect_to(const std::string& host, int port, const std::string& name);
  vz::Connection connected_link_;
  vz::Connection failed_link_;
  int attempt_ = 0;
  bool status_red_ = false;
};

}  // namespace game
