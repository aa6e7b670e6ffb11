/*
 * Gathers build flags and the OS and device names at construction, keeps bounded error and warning
 * logs, and reads clocks and memory use from the system on each call. SceneTree::os() reaches the
 * Platform held in the tree's extension. Failed system reads fall back to a default name or 0
 * rather than raising an error.
 */
#include "engine/os/platform.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include "engine/core/scene_tree.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace vz {

namespace {
// Gives an empty string when the file cannot be opened, which the constructor turns into
// GenericDevice.
std::string read_first_line(const char* path) {
  std::ifstream f(path);
  std::string line;
  if (f) std::getline(f, line);
  return line;
}
// Set during static initialisation, so ticks normally count from shortly before main.
const auto kProcessStart = std::chrono::steady_clock::now();
}  // namespace

namespace {
struct PlatformExtension : TreeExtension {
  explicit PlatformExtension(SceneTree&) {}
  Platform platform;
};
}  // namespace

Platform& SceneTree::os() { return extension<PlatformExtension>().platform; }

Platform::Platform() {
#ifdef VZ_APP_DEBUG
  features_.insert("debug");
#else
  features_.insert("release");
#endif
  os_name = "Linux";
  struct utsname u {};
  // The preset name stays when uname fails.
  if (uname(&u) == 0) os_name = u.sysname;
  model_name = read_first_line("/sys/devices/virtual/dmi/id/product_name");
  if (model_name.empty()) model_name = "GenericDevice";
  version_text = VZ_APP_VERSION;
#ifdef __EMSCRIPTEN__
  // The browser bridge: the page that serves the game, and its device.
  features_.insert("web");
  os_name = "Web";
  model_name = "GenericDevice";
  web_hostname = emscripten_run_script_string("window.location.hostname || ''");
  web_host = emscripten_run_script_string("window.location.host || ''");
  web_protocol = emscripten_run_script_string("window.location.protocol || ''");
  touchscreen = emscripten_run_script_int("(navigator.maxTouchPoints || 0) > 0 || 'ontouchstart' in window ? 1 : 0") != 0;
#endif
}

void Platform::set_feature(const std::string& name, bool on) {
  if (on) features_.insert(name);
  else features_.erase(name);
}

// The message is kept even when `quiet` or `announce` stops the output. The 201st entry pushes out
// the oldest.
void Platform::push_error(const std::string& message, bool announce) {
  if (announce && !quiet) {
    if (message_output) message_output(true, message);
    else std::fprintf(stderr, "ERROR: %s\n", message.c_str());
  }
  errors_.push_back(message);
  if (errors_.size() > 200) errors_.pop_front();
}

void Platform::push_warning(const std::string& message, bool announce) {
  if (announce && !quiet) {
    if (message_output) message_output(false, message);
    else std::fprintf(stderr, "WARNING: %s\n", message.c_str());
  }
  warnings_.push_back(message);
  if (warnings_.size() > 200) warnings_.pop_front();
}

double Platform::get_ticks_sec() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProcessStart).count();
}

// Follows the wall clock, so it can jump when the system time is set; measure durations with
// get_ticks_sec.
double Platform::get_unix_time() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

namespace {
double clock_seconds(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return 0.0;
  // For example 2 s and 500000000 ns give 2.5.
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
}  // namespace

double Platform::get_cpu_time() { return clock_seconds(CLOCK_PROCESS_CPUTIME_ID); }

double Platform::get_thread_cpu_time() { return clock_seconds(CLOCK_THREAD_CPUTIME_ID); }

std::uint64_t Platform::get_memory_usage() {
  std::ifstream f("/proc/self/statm");
  std::uint64_t total = 0, resident = 0;
  // statm counts pages, total size first and resident second; 5000 resident pages of 4096 bytes
  // give 20480000.
  if (!(f >> total >> resident)) return 0;
  long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * static_cast<std::uint64_t>(page) : 0;
}

}  // namespace vz
