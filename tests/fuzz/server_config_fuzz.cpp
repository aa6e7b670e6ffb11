// The server's configuration: a command line (the lines before the first
// empty one) and a configuration file (the rest), then everything a loaded
// configuration is used for (banner, dictionary, JSON of the registration).
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/io/json.h"
#include "engine/os/platform.h"
#include "scripts/server/server_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto split = text.find("\n\n");
  const std::string args_text = text.substr(0, split);
  const std::string file_text = split == std::string::npos ? std::string() : text.substr(split + 2);
  std::vector<std::string> args;
  std::size_t at = 0;
  while (at <= args_text.size()) {
    auto nl = args_text.find('\n', at);
    if (nl == std::string::npos) nl = args_text.size();
    args.push_back(args_text.substr(at, nl - at));
    at = nl + 1;
  }
  vz::Platform os;
  os.quiet = true;
  game::ServerConfig config;
  vz::Variant root;
  if (vz::json::parse(file_text, root) && root.is_object()) config.apply_file(root, os);
  for (const auto& a : args) {
    if (a.rfind("--", 0) != 0) continue;
    const auto eq = a.find('=');
    if (eq != std::string::npos) config.apply_override(a.substr(2, eq - 2), a.substr(eq + 1), os);
  }
  (void)config.config_text();
  // Whatever was accepted must dump as JSON (the registration body) without throwing.
  (void)config.to_dict().dump();
  vz::Variant body = {{"name", config.server_name}, {"game_mode", config.default_game_mode},
                      {"map", config.default_map}, {"region", config.server_region}};
  (void)body.dump();
  return 0;
}
