#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io/config_file.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "tests/support/temp_dir.h"

using namespace vz;

TEST(Files, UserFolderAndAtomicWrite) {
  testing_support::TempUserDir dir;
  EXPECT_EQ(files::user_data_dir(), dir.path());
  ASSERT_TRUE(files::write_atomic("user://profile.json", "old"));
  EXPECT_EQ(*files::read_text("user://profile.json"), "old");
  ASSERT_TRUE(files::write_atomic("user://profile.json", "new"));
  EXPECT_EQ(*files::read_text(dir.file("profile.json")), "new");
  // No temporary files are left behind.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(Files, FailedWriteLeavesOldFileWhole) {
  testing_support::TempUserDir dir;
  ASSERT_TRUE(files::write_atomic("user://data.json", "precious"));
  // A folder in the way of the temporary file makes the write fail (for root too).
  std::filesystem::create_directory(dir.file("data.json.tmp." + std::to_string(::getpid())));
  // The blocking folder must carry exactly the name write_atomic() picks, the target plus ".tmp."
  // and the process id; with another name the write would succeed.
  EXPECT_FALSE(files::write_atomic("user://data.json", "lost"));
  EXPECT_EQ(*files::read_text("user://data.json"), "precious");
}

TEST(Json, MalformedTextIsReportedNotFatal) {
  testing_support::TempUserDir dir;
  Variant v;
  std::string error;
  EXPECT_TRUE(json::parse(R"({"a": [1, 2]})", v, &error));
  EXPECT_EQ(v["a"][1].get<int>(), 2);
  EXPECT_FALSE(json::parse(R"({"a": [1, 2)", v, &error));
  // v still held the first parse's result, so null shows that a failed parse clears its output.
  EXPECT_TRUE(v.is_null());
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(files::write_atomic("user://broken.json", "{\"coins\": 12,"));
  EXPECT_FALSE(json::load_file("user://broken.json", v, &error));
  EXPECT_FALSE(json::load_file("user://absent.json", v, &error));
  // Insertion order is kept.
  ASSERT_TRUE(json::parse(R"({"z": 1, "a": 2})", v));
  EXPECT_EQ(json::stringify(v), R"({"z":1,"a":2})");
}

TEST(ConfigFile, RoundTripAndErrors) {
  testing_support::TempUserDir dir;
  ConfigFile cfg;
  // The embedded quote would end the string early on loading if saving did not escape it.
  cfg.set_value("auth", "access_token", "abc\"def");
  cfg.set_value("auth", "count", 3);
  ASSERT_TRUE(cfg.save("user://auth.cfg"));
  ConfigFile back;
  ASSERT_TRUE(back.load("user://auth.cfg"));
  EXPECT_EQ(back.get_value("auth", "access_token", "").get<std::string>(), "abc\"def");
  EXPECT_EQ(back.get_value("auth", "count", 0).get<int>(), 3);
  EXPECT_EQ(back.get_value("auth", "missing", "dflt").get<std::string>(), "dflt");
  EXPECT_TRUE(back.has_section_key("auth", "count"));
  ConfigFile bad;
  std::string error;
  // Text outside a section header is an error, not an ignored line.
  EXPECT_FALSE(bad.parse("no section here\n", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(bad.load("user://nothing.cfg"));
}
