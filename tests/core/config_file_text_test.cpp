#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/io/config_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Text that is not UTF-8 would make the file unreadable (and used to throw
// on save): it is refused where it comes in, and the file stays whole.
TEST(ConfigFileText, TextThatIsNotUtf8IsRefusedAndSavingNeverThrows) {
  testing_support::TempUserDir dir;
  vz::ConfigFile cfg;
  EXPECT_TRUE(cfg.set_value("profile", "name", "Zo\xc3\xab"));
  struct Case {
    const char* section;
    const char* key;
    vz::Variant value;
  };
  const std::vector<Case> refused = {
      {"profile", "name", "bad\xff"},
      {"profile\xc0", "name", "ok"},
      {"profile", "na\xed\xa0\x80me", "ok"},  // a surrogate
      {"profile", "list", vz::Variant::array({"fine", "trunc\xe2\x82"})},
      {"profile", "object", vz::Variant{{"k\xfe", 1}}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.key);
    EXPECT_FALSE(cfg.set_value(c.section, c.key, c.value));
  }
  std::string text;
  EXPECT_NO_THROW(text = cfg.to_text());
  EXPECT_EQ(text, "[profile]\n\nname=\"Zo\xc3\xab\"\n");
  ASSERT_TRUE(cfg.save("user://profile.cfg"));
  vz::ConfigFile back;
  ASSERT_TRUE(back.load("user://profile.cfg"));
  EXPECT_EQ(back.get_value("profile", "name", "").get<std::string>(), "Zo\xc3\xab");
}

}  // namespace
