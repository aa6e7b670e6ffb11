/*
 * Resolves the application's path prefixes and wraps file access so that failures come back as
 * return values. The functions that take a path send it through globalize first, so prefixed and
 * plain paths work alike. write_atomic and remove_stale_temporaries share one naming scheme, the
 * target name plus ".tmp." and the writer's process id, and must change together.
 */
#include "engine/io/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <unistd.h>

namespace vz::files {

namespace fsys = std::filesystem;

std::string user_data_dir() {
  std::string dir;
  // The first variable that is set and not empty wins; an empty one counts as unset.
  if (const char* env = std::getenv(VZ_APP_ENV "_USER_DIR"); env && *env) {
    dir = env;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    dir = std::string(xdg) + "/" VZ_APP_NAME;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = std::string(home) + "/.local/share/" VZ_APP_NAME;
  } else {
    dir = "./" VZ_APP_NAME "-data";
  }
  std::error_code ec;
  fsys::create_directories(dir, ec);
  return dir;
}

std::string resource_dir() {
  if (const char* env = std::getenv(VZ_APP_ENV "_RES_DIR"); env && *env) return env;
#ifdef VZ_APP_SOURCE_DIR
  // The build's source folder is used only while the marker is still there; otherwise the lookup
  // moves on to the executable's folder.
  if (fsys::exists(fsys::path(VZ_APP_SOURCE_DIR) / VZ_APP_RES_MARKER)) return VZ_APP_SOURCE_DIR;
#endif
  // Installed layout: assets beside the executable.
  std::error_code ec;
  auto exe = fsys::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path().string();
  return ".";
}

std::string globalize(std::string_view path) {
  if (path.substr(0, 7) == "user://") return user_data_dir() + "/" + std::string(path.substr(7));
  if (path.substr(0, 6) == "res://") return resource_dir() + "/" + std::string(path.substr(6));
  return std::string(path);
}

std::optional<std::string> read_text(std::string_view path) {
  std::ifstream f(globalize(path), std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream ss;
  ss << f.rdbuf();
  // Only the file stream is checked. An empty file sets the fail state on `ss` instead, and so
  // reads as an empty string, not as a failure.
  if (f.bad()) return std::nullopt;
  return ss.str();
}

int remove_stale_temporaries(std::string_view path) {
  const fsys::path target(globalize(path));
  const std::string prefix = target.filename().string() + ".tmp.";
  std::error_code ec;
  const fsys::path dir = target.has_parent_path() ? target.parent_path() : fsys::path(".");
  int removed = 0;
  // If the folder cannot be opened, `ec` takes the error, the loop has no entries and the result
  // is 0.
  for (const auto& entry : fsys::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    // At most 9 digits, so the largest value, 999999999, fits a 32-bit pid and stol cannot
    // overflow.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    // Signal 0 sends nothing and only asks whether the process exists; EPERM means it does but
    // belongs to another user. This process's own pid does not protect a file, so do not call this
    // during a write to the same path.
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Another running process may be writing it this moment.
    if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM)) continue;
    std::error_code rm;
    if (fsys::remove(entry.path(), rm)) ++removed;
  }
  return removed;
}

bool write_atomic(std::string_view path, std::string_view data, std::string* error) {
  const std::string target = globalize(path);
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
  };
  fsys::path p(target);
  std::error_code ec;
  if (p.has_parent_path()) fsys::create_directories(p.parent_path(), ec);
  // In the target's folder because rename cannot cross file systems; the pid keeps two processes
  // from sharing a temporary.
  std::string tmp = target + ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create " + tmp);
  const char* at = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    // A write may take only part of the data: 4 of 10 bytes moves `at` by 4 and leaves 6 for the
    // next round.
    ssize_t n = ::write(fd, at, left);
    if (n < 0) {
      // Interrupted by a signal before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail("cannot write " + tmp);
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so the target name is not given to data that has yet to reach the
  // disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return fail("cannot flush " + tmp);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return fail("cannot replace " + target);
  }
  return true;
}

bool exists(std::string_view path) {
  std::error_code ec;
  return fsys::exists(globalize(path), ec);
}

bool remove(std::string_view path) {
  std::error_code ec;
  return fsys::remove(globalize(path), ec);
}

bool make_dirs(std::string_view path) {
  std::error_code ec;
  fsys::create_directories(globalize(path), ec);
  // create_directories returns false for a folder that already exists, so success is judged by the
  // error code.
  return !ec;
}

}  // namespace vz::files
