/*
 * Writes timestamped log lines to the console and, when enabled, to a file with a size limit.
 * Lines written before start or a successful open are also buffered in early_, and open replays
 * them into the file. Once the limit is reached, a closing warning is issued and later lines go to
 * the console only.
 */
#include "scripts/server/server_log.h"

#include <ctime>
#include <filesystem>

#include "engine/io/files.h"
#include "engine/os/platform.h"
#include "scripts/server/server_config.h"
#include "scripts/server/server_text.h"

namespace game {

ServerLog::ServerLog(vz::Platform* os) : os_(os) {}

ServerLog::~ServerLog() { close(); }

const char* ServerLog::level_word(int level) {
  switch (level) {
    case LEVEL_ERROR: return "ERROR";
    case LEVEL_WARN: return "WARN";
    case LEVEL_INFO: return "INFO";
    default: return "DEBUG";
  }
}

std::string ServerLog::format_line(int level, const std::string& message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  return std::string("[") + stamp + "] [" + level_word(level) + "] " + sanitize_text(message, MAX_MESSAGE_LENGTH);
}

void ServerLog::start(const ServerConfig& config) {
  // Must come before open, which filters the buffered lines by this level.
  log_level = config.log_level;
  if (config.log_to_file)
    open(config.log_file_path, static_cast<std::uint64_t>(config.log_max_size_mb) * 1024 * 1024);
  // From here on nothing is buffered, even when file logging is off or opening failed.
  started_ = true;
  early_.clear();
}

bool ServerLog::open(const std::string& path, std::uint64_t max_bytes) {
  close();
  path_ = vz::files::globalize(path);
  max_bytes_ = max_bytes;
  written_ = 0;
  capped_ = false;
  // The last run's log (perhaps of a crash) is kept, one generation deep.
  std::error_code ec;
  // On failure file_size returns the largest value, so the error code must be checked too. An
  // empty log is not moved and so does not replace the previous one.
  if (std::filesystem::file_size(path_, ec) > 0 && !ec)
    std::filesystem::rename(path_, path_ + PREVIOUS_SUFFIX, ec);
  file_ = std::fopen(path_.c_str(), "w");
  if (!file_) {
    const std::string msg = "Could not open log file: " + path;
    if (os_) os_->push_error(msg);
    else std::fprintf(stderr, "ERROR: %s\n", msg.c_str());
    return false;
  }
  auto early = std::move(early_);
  early_.clear();
  started_ = true;
  // Goes to the file only; write already showed these lines on the console.
  for (const auto& [level, line] : early)
    if (level <= log_level) write_file(line);
  return true;
}

void ServerLog::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void ServerLog::write(int level, const std::string& message) {
  if (level > log_level) return;
  const std::string line = format_line(level, message);
  if (console_output) {
    console_output(line);
  } else {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  write_file(line, level);
}

void ServerLog::write_file(const std::string& line, int level) {
  if (!file_ && !started_ && early_.size() < MAX_EARLY_LINES) early_.emplace_back(level, line);
  if (!file_ || capped_) return;
  // Room is kept for the closing warning, so the file never passes its limit.
  static constexpr std::uint64_t RESERVE = 160;
  const std::uint64_t need = line.size() + 1;
  // With a 1 MB limit (1048576 bytes), a 99-character line needs 100 and is written only while
  // written_ is at most 1048316.
  if (written_ + need + RESERVE > max_bytes_) {
    capped_ = true;
    const std::string last = format_line(
        LEVEL_WARN, "Log file reached its size limit (" + std::to_string(max_bytes_ / (1024 * 1024)) +
                        " MB); further lines go to standard output only");
    if (console_output) console_output(last);
    else std::printf("%s\n", last.c_str()), std::fflush(stdout);
    // Checked again because a very small limit may not even hold the warning.
    if (written_ + last.size() + 1 <= max_bytes_) {
      std::fprintf(file_, "%s\n", last.c_str());
      written_ += last.size() + 1;
    }
    std::fflush(file_);
    return;
  }
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
  // Flushed per line, so a crash of the process loses no finished line.
  std::fflush(file_);
  written_ += need;
}

}  // namespace game
