// The dedicated server's side of the game modes: their events in the server
// log, and their sync record sent to every client.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "scripts/game_modes/ctf_mode.h"
#include "scripts/game_modes/turf_mode.h"
#include "scripts/server/dedicated_server.h"
#include "scripts/server/server_services.h"

namespace game {

// The casts choose the handlers by the mode's real type, so a mode that is neither CTFMode nor
// TurfMode gets the score line alone. The pointer is used without a null check, so the caller must
// pass a live mode.
void DedicatedServer::_connect_mode_log(BaseGameMode* mode) {
  if (auto* ctf = dynamic_cast<CTFMode*>(mode)) {
    ctf->flag_taken.connect(this, [this](int team, int player) {
      log_info(fmt::format("Flag taken: team {} flag by player {}", team, player));
    });
    ctf->flag_dropped.connect(this, [this](int team, glm::vec3 at) {
      log_info(fmt::format("Flag dropped: team {} flag at ({:.0f}, {:.0f}, {:.0f})", team, at.x, at.y, at.z));
    });
    ctf->flag_returned.connect(this, [this](int team, int player) {
      log_info(fmt::format("Flag returned: team {} flag by player {}", team, player));
    });
    ctf->flag_captured.connect(this, [this](int team, int player) {
      log_info(fmt::format("Flag captured: team {} flag by player {}", team, player));
    });
  } else if (auto* turf = dynamic_cast<TurfMode*>(mode)) {
    turf->zone_captured.connect(this, [this](int zone, int team) {
      // Logged zone numbers are one above the signal's, so zone 0 reads as "Zone 1".
      log_info(fmt::format("Zone {} captured by team {}", zone + 1, team));
    });
    turf->zone_neutralized.connect(this, [this](int zone) { log_info(fmt::format("Zone {} neutralized", zone + 1)); });
  }
  mode->score_updated.connect(this, [this](int team, int score) {
    log_info(fmt::format("Team {} score: {}", team, score));
  });
}

void DedicatedServer::_sync_mode_state(double delta) {
  BaseGameMode* mode = current_game_mode.get();
  if (!mode || !services_) return;
  mode_sync_clock_ += delta;
  mode_sync_keepalive_ += delta;
  // Resetting to zero drops any overshoot: with frames of 0.016 s the check runs on every seventh,
  // after 0.112 s.
  if (mode_sync_clock_ < MODE_SYNC_INTERVAL) return;
  mode_sync_clock_ = 0.0;
  vz::Variant state = mode->get_state_for_sync();
  // The clock alone changes every frame; it rides along with the changes
  // and with the keep-alive.
  vz::Variant without_clock = state;
  if (without_clock.is_object()) without_clock.erase("time_remaining");
  std::string key = without_clock.dump();
  // An unchanged mode is still sent once the keep-alive is due. With checks 0.112 s apart, the
  // eighth after a send stands at 0.896 s and returns, the ninth at 1.008 s sends.
  if (key == last_mode_sync_ && mode_sync_keepalive_ < MODE_SYNC_KEEPALIVE) return;
  last_mode_sync_ = std::move(key);
  mode_sync_keepalive_ = 0.0;
  // The full state goes out; the copy without the clock serves the comparison alone.
  services_->send_mode_state(state);
}

}  // namespace game
