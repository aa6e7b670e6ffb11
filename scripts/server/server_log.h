#pragma once
// The dedicated server's log: "[date-time] [LEVEL] message" lines to standard
// output and, while open, to the log file, which starts empty at each start
// and stops growing at its size limit.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vz {
class Platform;
}

namespace game {

class ServerConfig;

class ServerLog {
 public:
  enum Level { LEVEL_ERROR = 0, LEVEL_WARN = 1, LEVEL_INFO = 2, LEVEL_DEBUG = 3 };
  // Longest message kept; one entry is always one line.
  static constexpr std::size_t MAX_MESSAGE_LENGTH = 4096;
  static constexpr const char* PREVIOUS_SUFFIX = ".1";
  // Lines kept for the file while it is not open yet.
  static constexpr std::size_t MAX_EARLY_LINES = 500;

  // Errors about the file itself go to `os`'s error output (stderr without).
  explicit ServerLog(vz::Platform* os = nullptr);
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  // Lines above this level are not written.
  int log_level = LEVEL_INFO;
  // Where each written line goes besides the file; stdout by default.
  std::function<void(const std::string& line)> console_output;

  // Opens a fresh file at `path` ("user://" allowed); the previous run's
  // file is kept beside it as `path` + PREVIOUS_SUFFIX. Lines written before
  // the first open (configuration warnings) go into it first. The file
  // takes at most `max_bytes`; the line that would pass it is replaced by one
  // last warning. False, with an error, when it cannot be opened.
  bool open(const std::string& path, std::uint64_t max_bytes);
  // Takes the level from `config` and, when it logs to a file, opens
  // log_file_path with log_max_size_mb as the limit.
  void start(const ServerConfig& config);
  void close();
  bool is_open() const { return file_ != nullptr; }
  bool is_file_capped() const { return capped_; }
  std::uint64_t file_size() const { return written_; }

  void log_error(const std::string& message) { write(LEVEL_ERROR, message); }
  void log_warn(const std::string& message) { write(LEVEL_WARN, message); }
  void log_info(const std::string& message) { write(LEVEL_INFO, message); }
  void log_debug(const std::string& message) { write(LEVEL_DEBUG, message); }
  void write(int level, const std::string& message);

  // "[YYYY-MM-DDTHH:MM:SS] [LEVEL] message" in local time; control
  // characters in the message are dropped so no entry spans two lines.
  static std::string format_line(int level, const std::string& message);
  static const char* level_word(int level);

 private:
  void write_file(const std::string& line, int level = LEVEL_ERROR);

  vz::Platform* os_;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::uint64_t max_bytes_ = 0;
  std::uint64_t written_ = 0;
  bool capped_ = false;
  bool started_ = false;  // early lines are kept only until the first start or open
  std::vector<std::pair<int, std::string>> early_;  // (level, line)
};

}  // namespace game
