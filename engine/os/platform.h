#pragma once
// Platform queries and requests: build feature flags, the command line, OS and
// device names, and the window/device requests that the game makes (title,
// keep-screen-on, orientation, vibration). On platforms without the facility
// the request is only recorded, which is also how tests read it.
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace vz {

class Platform {
 public:
  Platform();

  // Feature flags: "dedicated_server", "web", "mobile", "debug", "release".
  bool has_feature(const std::string& name) const { return features_.count(name) > 0; }
  void set_feature(const std::string& name, bool on = true);
  bool is_debug_build() const { return has_feature("debug"); }

  const std::vector<std::string>& get_cmdline_args() const { return args_; }
  void set_cmdline_args(std::vector<std::string> args) { args_ = std::move(args); }

  std::string get_name() const { return os_name; }
  std::string get_model_name() const { return model_name; }
  std::string get_version_text() const { return version_text; }
  std::string os_name;
  std::string model_name;
  std::string version_text;
  // On the web, the page's host name as the browser reports it
  // ("window.location.hostname"), and the host with its port when it has
  // one ("window.location.host").
  std::string web_hostname;
  std::string web_host;
  // On the web, the page's protocol as the browser gives it ("https:").
  std::string web_protocol;

  // Device queries. A desktop reports no touch screen and no motion sensors
  // unless the window backend finds one; tests and mobile builds set them.
  bool has_touchscreen() const { return touchscreen; }
  bool is_mobile() const { return has_feature("mobile"); }
  bool has_gyroscope() const { return gyroscope; }
  bool touchscreen = false;
  bool gyroscope = false;

  // Window and device requests.
  void set_window_title(const std::string& title) { window_title = title; }
  std::string window_title;
  bool keep_screen_on = false;
  std::string screen_orientation = "any";
  std::vector<int> vibrations_ms;
  void vibrate_handheld(int ms) { vibrations_ms.push_back(ms); }
  float render_scale = 1.0f;
  bool vsync = true;
  // Frames per second the window holds where vsync is off or does not wait
  // (a virtual display); 0 takes the display's refresh rate.
  int max_fps = 0;
  bool shadows = true;
  // Side of the directional shadow atlas in texels (16-bit depth).
  int shadow_atlas_size = 4096;
  bool fullscreen = false;
  // Size of the window's drawable area in pixels (the default without a window).
  glm::vec2 window_size{1280.0f, 720.0f};

  // The platform's error and warning log: printed on stderr and kept (the
  // last 200) for tests.
  // `announce` false keeps the message without printing it (a caller that
  // has already printed it its own way).
  void push_error(const std::string& message, bool announce = true);
  void push_warning(const std::string& message, bool announce = true);
  // Where announced messages go instead of stderr (a server's log); not
  // called while `quiet`.
  std::function<void(bool is_error, const std::string& message)> message_output;
  const std::deque<std::string>& errors() const { return errors_; }
  const std::deque<std::string>& warnings() const { return warnings_; }
  bool quiet = false;  // tests silence the stderr copy

  // Seconds since the process started (monotonic).
  static double get_ticks_sec();
  static double get_unix_time();
  // Bytes of memory the process has resident (0 where unknown).
  static std::uint64_t get_memory_usage();
  // Seconds of CPU the process has used, all its threads (0 where unknown).
  static double get_cpu_time();
  // Seconds of CPU the calling thread has used (0 where unknown).
  static double get_thread_cpu_time();

 private:
  std::set<std::string> features_;
  std::vector<std::string> args_;
  std::deque<std::string> errors_;
  std::deque<std::string> warnings_;
};

}  // namespace vz
