#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "engine/io/files.h"
#include "engine/os/platform.h"
#include "scripts/server/server_config.h"
#include "scripts/server/server_log.h"
#include "scripts/server/server_text.h"
#include "tests/support/temp_dir.h"

using game::ServerLog;

namespace {

// A file that cannot be opened reads as no lines, just like an empty one, so tests assert that
// open() succeeded first. std::getline drops the line feeds.
std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

// Member order matters: members are destroyed from the bottom up, so `log` goes before the
// platform it points to, and the temporary directory goes last.
struct LogFixture : ::testing::Test {
  testing_support::TempUserDir dir;
  vz::Platform os;
  ServerLog log{&os};
  std::vector<std::string> printed;
  void SetUp() override {
    os.quiet = true;
    // Catching the lines here keeps them out of the test output and lets tests count them and
    // compare them with the file.
    log.console_output = [this](const std::string& l) { printed.push_back(l); };
  }
};

TEST_F(LogFixture, LineFormatAndLevelWords) {
  // regex_match must cover the whole string, so this also shows that format_line adds no line feed
  // of its own.
  const std::regex line(R"(^\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\] \[WARN\] Rate limit exceeded for peer_id=7$)");
  EXPECT_TRUE(std::regex_match(ServerLog::format_line(ServerLog::LEVEL_WARN, "Rate limit exceeded for peer_id=7"), line));
  EXPECT_STREQ(ServerLog::level_word(0), "ERROR");
  EXPECT_STREQ(ServerLog::level_word(1), "WARN");
  EXPECT_STREQ(ServerLog::level_word(2), "INFO");
  EXPECT_STREQ(ServerLog::level_word(3), "DEBUG");
}

TEST_F(LogFixture, LevelsDecideWhatIsWrittenToConsoleAndFile) {
  // log_level -> which of error, warn, info, debug are written
  const std::vector<std::pair<int, std::vector<std::string>>> table = {
      {0, {"ERROR"}},
      {1, {"ERROR", "WARN"}},
      {2, {"ERROR", "WARN", "INFO"}},
      {3, {"ERROR", "WARN", "INFO", "DEBUG"}},
  };
  // Every round reopens the same path. As open() starts a new file, the line count below belongs
  // to this level alone.
  for (const auto& [level, words] : table) {
    printed.clear();
    ASSERT_TRUE(log.open("user://server.log", 1 << 20));
    log.log_level = level;
    log.log_error("e");
    log.log_warn("w");
    log.log_info("i");
    log.log_debug("d");
    auto lines = file_lines(dir.file("server.log"));  // flushed at once, before close
    log.close();
    // Must be an ASSERT: the loop below indexes `lines` by the size of `words`, so a short file
    // has to end the test here.
    ASSERT_EQ(lines.size(), words.size()) << "level " << level;
    // Whole lines are compared, so console and file carry the same time stamp for an entry.
    ASSERT_EQ(printed, lines);
    for (std::size_t i = 0; i < words.size(); ++i)
      EXPECT_NE(lines[i].find("] [" + words[i] + "] "), std::string::npos) << lines[i];
  }
}

TEST_F(LogFixture, FileStartsAfreshAndFailureKeepsConsole) {
  // Plays the part of a log left behind by an earlier run.
  vz::files::write_atomic("user://server.log", "old line\n");
  ASSERT_TRUE(log.open("user://server.log", 1 << 20));
  log.log_info("Server started successfully on port 7777");
  log.close();
  log.log_info("Server stopped");  // console only once closed
  auto lines = file_lines(dir.file("server.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Server started successfully"), std::string::npos);
  // One line said while the file was open and one after close(): the console gets both, the file
  // only the first.
  EXPECT_EQ(printed.size(), 2u);
  // The last run's log (a crash's, say) is kept beside the new one.
  EXPECT_EQ(file_lines(dir.file("server.log.1")), std::vector<std::string>{"old line"});

  // The parent folders do not exist, so open() returns false and reports the path to the
  // platform's error list.
  EXPECT_FALSE(log.open(dir.file("no/such/folder/server.log"), 1 << 20));
  EXPECT_EQ(os.errors().back(), "Could not open log file: " + dir.file("no/such/folder/server.log"));
  log.log_info("still here");
  // The time stamp varies, so only the end is compared; "still here" is 10 characters long.
  EXPECT_EQ(printed.back().substr(printed.back().size() - 10), "still here");
}

// What is said before the file opens (configuration warnings) is in it too,
// once, in order; after a start without a file nothing is kept back.
TEST_F(LogFixture, LinesBeforeTheFileOpensGoIntoIt) {
  // No file is open yet: these two lines go to the console now and are held for the file until
  // open().
  log.log_warn("Invalid value for --port: 'abc', keeping 7777");
  log.log_info("second");
  ASSERT_TRUE(log.open("user://server.log", 1 << 20));
  log.log_info("third");
  log.close();
  auto lines = file_lines(dir.file("server.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("] [WARN] Invalid value for --port"), std::string::npos);
  EXPECT_NE(lines[2].find("] [INFO] third"), std::string::npos);
  EXPECT_EQ(printed.size(), 3u);  // printed once each, when said

  // A second log is needed because the fixture's own has already had a file open, and this part is
  // about lines said before the first one.
  ServerLog quiet_log{&os};
  quiet_log.console_output = [](const std::string&) {};
  game::ServerConfig no_file;
  no_file.log_to_file = false;
  quiet_log.log_warn("early");
  // Starting with the file turned off discards the held line. Otherwise "early" would turn up in
  // later.log when it is opened below.
  quiet_log.start(no_file);
  ASSERT_TRUE(quiet_log.open("user://later.log", 1 << 20));
  quiet_log.close();
  EXPECT_TRUE(file_lines(dir.file("later.log")).empty());
}

TEST_F(LogFixture, StartsFromConfigAndKeepsOneLinePerEntry) {
  game::ServerConfig config;
  config.log_level = 1;
  config.log_file_path = "user://custom.log";
  log.start(config);
  ASSERT_TRUE(log.is_open());
  // At level 1 an info line goes neither to the file nor to the console, as the comparison of
  // `printed` with the file shows.
  log.log_info("not written");
  // The line feed inside the message would otherwise begin a second line that looks like a genuine
  // entry. It is removed, so "Eve" and the bracket after it end up side by side in one WARN line.
  log.log_warn("Player disconnected: Eve\n[2026-01-01T00:00:00] [ERROR] forged");
  log.close();
  auto lines = file_lines(dir.file("custom.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[WARN] Player disconnected: Eve[2026-01-01T00:00:00] [ERROR] forged"), std::string::npos);
  EXPECT_EQ(printed, lines);

  config.log_to_file = false;
  // Starting again with file logging off leaves no file open, although log_file_path is still set.
  log.start(config);
  EXPECT_FALSE(log.is_open());
}

TEST_F(LogFixture, FileStopsAtItsLimitAfterOneWarning) {
  // An info line here takes 90 bytes: 29 for time stamp, level and spaces, 60 for the message and
  // 1 for the line feed. So 4096 bytes hold at most 45 of them, while 200 would need 18000.
  const std::uint64_t limit = 4096;
  ASSERT_TRUE(log.open("user://server.log", limit));
  const std::string msg(60, 'x');
  for (int i = 0; i < 200; ++i) log.log_info(msg);
  log.close();
  EXPECT_EQ(printed.size(), 201u);  // every line plus the warning reach the console
  auto lines = file_lines(dir.file("server.log"));
  std::uint64_t size = 0;
  // The added 1 stands for the line feed that file_lines dropped. The sum includes the closing
  // warning, so the log has to keep room for it below the limit.
  for (auto& l : lines) size += l.size() + 1;
  EXPECT_LE(size, limit);
  EXPECT_GT(lines.size(), 30u);
  EXPECT_TRUE(log.is_file_capped());
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("] [WARN] Log file reached its size limit"), std::string::npos) << lines.back();
  int warnings = 0;
  // The comparison counts as 1 when the text is found and 0 when not, so this adds up the matching
  // lines.
  for (auto& l : printed) warnings += l.find("size limit") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

TEST(ServerText, SanitizeStripsControlsAndCaps) {
  struct Case {
    std::string in;
    std::size_t cap;
    std::string out;
  };
  // Only the control bytes go: the escape byte in the second case is removed while the printable
  // "[31m" after it stays. The case with a zero byte passes its length, 8, because a plain literal
  // would end at "nul". Malformed bytes are replaced, not dropped.
  const std::vector<Case> cases = {
      {"Alice", 32, "Alice"},
      {"Ev\x1b[31mil\r\nName\x7f", 32, "Ev[31milName"},
      {"tab\there", 32, "tabhere"},
      {std::string("nul\0byte", 8), 32, "nulbyte"},
      {"\xc2\x85next-line", 32, "next-line"},      // C1 control
      {"caf\xc3\xa9 \xe2\x98\x85", 32, "caf\xc3\xa9 \xe2\x98\x85"},
      {"abcdefghij", 4, "abcd"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9"},  // caps code points, not bytes
      {"bad\xff\xfe", 32, "bad\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& tc : cases) EXPECT_EQ(game::sanitize_text(tc.in, tc.cap), tc.out) << tc.in;
}

TEST(ServerText, RepairUtf8ReplacesOnlyMalformedSequences) {
  EXPECT_EQ(game::repair_utf8("ok \xe2\x98\x85"), "ok \xe2\x98\x85");
  // Every byte of a malformed sequence gets its own replacement character (ef bf bd), hence two
  // for the cut-off star and three for the surrogate.
  EXPECT_EQ(game::repair_utf8("\xe2\x98"), "\xef\xbf\xbd\xef\xbf\xbd");          // cut short
  EXPECT_EQ(game::repair_utf8("\xc0\xaf"), "\xef\xbf\xbd\xef\xbf\xbd");          // overlong
  EXPECT_EQ(game::repair_utf8("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // surrogate
  // Unlike sanitize_text, this function leaves control characters alone, so a line feed survives.
  EXPECT_EQ(game::repair_utf8("a\nb"), "a\nb");
}

}  // namespace
