// The files the game reads back: sectioned key=value files and JSON files.
// What parses must save, and what is saved must parse to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/io/config_file.h"
#include "engine/io/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vz::ConfigFile cfg;
  if (cfg.parse(text)) {
    const std::string saved = cfg.to_text();
    vz::ConfigFile back;
    if (!back.parse(saved)) std::abort();  // a file we wrote that we cannot read
    if (back.to_text() != saved) std::abort();
  }
  vz::Variant v;
  if (vz::json::parse(text, v)) {
    vz::Variant again;
    // Numbers past a double read as infinite and write as null, so compare the texts.
    const std::string once = vz::json::stringify(v);
    if (!vz::json::parse(once, again) || vz::json::stringify(again) != once) std::abort();
  }
  return 0;
}
