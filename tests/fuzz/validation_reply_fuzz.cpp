// The account service's answer to a dedicated server's token check, read for
// the ship the pilot may fly: whatever the bytes, a ship type comes out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "scripts/server/dedicated_server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vz::Variant reply = vz::Variant::parse(text, nullptr, false);
  const int ship = game::DedicatedServer::ship_from_validation(reply);
  if (ship < 1 || ship > 8) std::abort();
  return 0;
}
