/*
 * Builds galaxy records, either from the two built-in presets or from a dictionary, and turns them
 * back into one. from_dict reads the same twelve keys that to_dict writes and replaces a missing
 * or wrongly typed number or flag with a fallback, so a damaged record still gives a usable
 * object. Fields outside those keys keep their class defaults after a round trip.
 */
#include "resources/galaxy_data/galaxy_data.h"

#include <climits>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/io/json.h"

namespace game {

namespace {

using vz::json::text_at;

// Reads a number that must lie from lo to hi. A value outside is replaced by the fallback, not
// clamped: a max_players of 3000000000 gives 32.
long long number_or(const Variant& d, const char* key, long long fallback, long long lo, long long hi) {
  auto it = d.find(key);
  if (it == d.end() || !it->is_number()) return fallback;
  double v = it->get<double>();
  // NaN compares false with both limits, so it needs its own test; the range test must come before
  // the casts, since converting a double that does not fit is undefined.
  if (!std::isfinite(v) || v < static_cast<double>(lo) || v > static_cast<double>(hi)) return fallback;
  // A fraction is dropped towards zero, so 3.7 gives 3.
  return it->is_number_integer() && !it->is_number_unsigned() ? it->get<long long>() : static_cast<long long>(v);
}

bool bool_or(const Variant& d, const char* key, bool fallback) {
  auto it = d.find(key);
  return (it == d.end() || !it->is_boolean()) ? fallback : it->get<bool>();
}

}  // namespace

std::shared_ptr<GalaxyData> GalaxyData::create_central() {
  auto g = std::make_shared<GalaxyData>();
  g->galaxy_id = "virivezir_central";
  g->galaxy_name = "Virivezir Central";
  g->owner_id = "SYSTEM";
  g->owner_name = "Virivezir";
  g->description = "The main hub for all pilots. Join to explore, fight, and meet other players.";
  g->galaxy_type = STANDARD;
  g->max_players = 64;
  g->is_public = true;
  g->is_official = true;
  g->friendly_fire = true;
  g->energy_regen_multiplier = 1.0;
  return g;
}

std::shared_ptr<GalaxyData> GalaxyData::create_practice() {
  auto g = std::make_shared<GalaxyData>();
  g->galaxy_id = "practice_zone";
  g->galaxy_name = "Practice Zone";
  g->owner_id = "SYSTEM";
  g->owner_name = "Virivezir";
  g->description = "Safe training area for new pilots. No combat damage, unlimited energy.";
  g->galaxy_type = PRACTICE;
  g->max_players = 32;
  g->is_public = true;
  g->is_official = true;
  g->friendly_fire = false;
  g->energy_regen_multiplier = 3.0;
  return g;
}

// The rules are left out, so a practice galaxy sent through here and from_dict comes back with
// friendly_fire true and an energy_regen_multiplier of 1.0.
Variant GalaxyData::to_dict() const {
  return Variant{{"galaxy_id", galaxy_id},         {"galaxy_name", galaxy_name},
                 {"owner_id", owner_id},           {"owner_name", owner_name},
                 {"description", description},     {"galaxy_type", galaxy_type},
                 {"max_players", max_players},     {"current_players", current_players},
                 {"is_public", is_public},         {"is_official", is_official},
                 {"created_at", created_at},       {"last_active", last_active}};
}

std::shared_ptr<GalaxyData> GalaxyData::from_dict(const Variant& in) {
  auto g = std::make_shared<GalaxyData>();
  // Null, an array or a plain value is read as an empty object, which gives each field its
  // fallback.
  const Variant d = in.is_object() ? in : Variant::object();
  g->galaxy_id = text_at(d, "galaxy_id", "");
  g->galaxy_name = text_at(d, "galaxy_name", "Unknown Galaxy");
  g->owner_id = text_at(d, "owner_id", "");
  g->owner_name = text_at(d, "owner_name", "Unknown");
  g->description = text_at(d, "description", "");
  g->galaxy_type = static_cast<int>(number_or(d, "galaxy_type", STANDARD, INT_MIN, INT_MAX));
  g->max_players = static_cast<int>(number_or(d, "max_players", 32, INT_MIN, INT_MAX));
  g->current_players = static_cast<int>(number_or(d, "current_players", 0, INT_MIN, INT_MAX));
  g->is_public = bool_or(d, "is_public", true);
  g->is_official = bool_or(d, "is_official", false);
  // Halved limits stay castable: LLONG_MAX as a double rounds up to 2^63, which would pass the
  // range test and then overflow, while half of it rounds to 2^62 and fits.
  g->created_at = number_or(d, "created_at", 0, LLONG_MIN / 2, LLONG_MAX / 2);
  g->last_active = number_or(d, "last_active", 0, LLONG_MIN / 2, LLONG_MAX / 2);
  return g;
}

std::string GalaxyData::get_type_name() const {
  switch (galaxy_type) {
    case STANDARD: return "Standard";
    case PRACTICE: return "Practice";
    case COMPETITIVE: return "Competitive";
    case CUSTOM: return "Custom";
    // from_dict keeps any int as galaxy_type, so values outside the enum do arrive here.
    default: return "Unknown";
  }
}

std::string GalaxyData::get_player_count_text() const {
  return fmt::format("{}/{}", current_players, max_players);
}

}  // namespace game
