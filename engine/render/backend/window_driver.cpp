/*
 * Runs the GLFW window and its GL context for a scene tree, on the desktop or on a web page's
 * canvas. open() builds the window, then the renderer, the UI renderer and the input that depend
 * on it; close() takes them down in reverse. A frame is begin_frame(), which polls events and
 * passes the Platform settings on to the window, then end_frame(), which draws, swaps and paces.
 * The Platform object works both ways: title, vsync and fullscreen are read from it, and the
 * framebuffer size is written back.
 */
#include "engine/render/backend/gl.h"
#include <GLFW/glfw3.h>

#include "engine/render/backend/window_driver.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/core/scene_tree.h"
#include "engine/input/backend/glfw_input.h"
#include "engine/input/input.h"
#include "engine/os/platform.h"
#include "engine/render/backend/renderer.h"
#include "engine/ui/backend/ui_renderer.h"

namespace vz {

namespace {
// Keeps GLFW silent; failures are noticed through return values instead.
void quiet_errors(int, const char*) {}

#ifdef __EMSCRIPTEN__
// The size the page lays the canvas out at, in CSS pixels.
glm::ivec2 canvas_css_size() {
  // A zero size means the size is unknown, so callers test both sides before using it.
  double w = 0.0, h = 0.0;
  if (emscripten_get_element_css_size("#canvas", &w, &h) != EMSCRIPTEN_RESULT_SUCCESS) return {0, 0};
  return {static_cast<int>(w), static_cast<int>(h)};
}
#endif
}  // namespace

WindowDriver::WindowDriver(bool visible) : visible_(visible) {}

WindowDriver::~WindowDriver() { close(); }

// Also undoes a half-finished open(), since each stage is tested on its own, and a second call
// does nothing.
void WindowDriver::close() {
  if (window_) {
    // GL objects can only be deleted with their context current, so this precedes the resets. The
    // UI goes before the renderer because it was given a pointer to it.
    glfwMakeContextCurrent(window_);
    input_.reset();
    ui_.reset();
    renderer_.reset();
    glfwDestroyWindow(window_);
    window_ = nullptr;
  }
  if (glfw_ready_) {
    glfwTerminate();
    glfw_ready_ = false;
  }
}

// On failure everything built so far is released and false is returned.
bool WindowDriver::open(SceneTree& tree) {
  Platform& os = tree.os();
#ifdef __EMSCRIPTEN__
  // The page's canvas is the window; WebGL 2 is the context.
  glfwSetErrorCallback(quiet_errors);
  if (!glfwInit()) return false;
  glfw_ready_ = true;
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  if (glm::ivec2 css = canvas_css_size(); css.x > 0 && css.y > 0) os.window_size = css;
#else
  // An unset and an empty variable both count as no display, and the call then ends before GLFW is
  // started.
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wl || !*wl)) return false;
  glfwSetErrorCallback(quiet_errors);
  if (!glfwInit()) return false;
  glfw_ready_ = true;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, visible_ ? GLFW_TRUE : GLFW_FALSE);
#endif
  // A floor on the window size: a request for 200x150 opens at 320x240.
  windowed_w_ = std::max(320, static_cast<int>(os.window_size.x));
  windowed_h_ = std::max(240, static_cast<int>(os.window_size.y));
  title_ = os.window_title.empty() ? std::string(VZ_APP_TITLE) : os.window_title;
  window_ = glfwCreateWindow(windowed_w_, windowed_h_, title_.c_str(), nullptr, nullptr);
  if (!window_) {
    close();
    return false;
  }
  glfwMakeContextCurrent(window_);
#ifndef __EMSCRIPTEN__
  // epoxy reports the version as ten times major plus minor, so 33 is 3.3. It asks the current
  // context, hence the check comes after glfwMakeContextCurrent.
  if (epoxy_gl_version() < 33) {
    os.push_warning("Window: OpenGL 3.3 is not available");
    close();
    return false;
  }
#endif
  renderer_ = std::make_unique<Renderer>();
  ui_ = std::make_unique<UiRenderer>();
  if (!renderer_->init(tree) || !ui_->init(tree, renderer_.get())) {
    close();
    return false;
  }
#ifdef __EMSCRIPTEN__
  const bool touch_from_mouse = false;  // the page has real touch contacts
#else
  const bool touch_from_mouse = tree.os().has_touchscreen();
#endif
  input_ = std::make_unique<GlfwInput>(window_, tree.input(), touch_from_mouse);
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(window_, &fw, &fh);
  // From here on the size is in framebuffer pixels, which can differ from the requested window
  // size: 800x600 on a display scaled by 2 gives 1600x1200.
  os.window_size = {static_cast<float>(fw), static_cast<float>(fh)};
  apply_platform(tree);
  return true;
}

// Compares the wanted settings with the last ones applied and calls GLFW only for differences, so
// it is cheap to run every frame. The swap interval acts on the current context. An empty title
// leaves the present one in place.
void WindowDriver::apply_platform(SceneTree& tree) {
  Platform& os = tree.os();
  if (!os.window_title.empty() && os.window_title != title_) {
    title_ = os.window_title;
    glfwSetWindowTitle(window_, title_.c_str());
  }
#ifdef __EMSCRIPTEN__
  // The browser paces frames with the display, and only a gesture may
  // enter fullscreen: the request is made, the browser decides.
  if (os.fullscreen != fullscreen_) {
    fullscreen_ = os.fullscreen;
    if (fullscreen_) emscripten_request_fullscreen("#canvas", EM_TRUE);
    else emscripten_exit_fullscreen();
  }
  if (glm::ivec2 css = canvas_css_size(); css.x > 0 && css.y > 0) {
    int w = 0, h = 0;
    glfwGetWindowSize(window_, &w, &h);
    if (w != css.x || h != css.y) glfwSetWindowSize(window_, css.x, css.y);
  }
#else
  int want_vsync = os.vsync ? 1 : 0;
  if (want_vsync != vsync_) {
    vsync_ = want_vsync;
    glfwSwapInterval(vsync_);
  }
  if (os.fullscreen != fullscreen_) {
    fullscreen_ = os.fullscreen;
    if (fullscreen_) {
      // Saved before the switch, because leaving fullscreen restores the window from these four
      // values.
      glfwGetWindowPos(window_, &windowed_x_, &windowed_y_);
      glfwGetWindowSize(window_, &windowed_w_, &windowed_h_);
      if (GLFWmonitor* m = glfwGetPrimaryMonitor()) {
        const GLFWvidmode* mode = glfwGetVideoMode(m);
        glfwSetWindowMonitor(window_, m, 0, 0, mode->width, mode->height, mode->refreshRate);
      }
    } else {
      glfwSetWindowMonitor(window_, nullptr, windowed_x_, windowed_y_, windowed_w_, windowed_h_, GLFW_DONT_CARE);
    }
  }
#endif
}

void WindowDriver::begin_frame(SceneTree& tree) {
  if (!window_) return;
  glfwPollEvents();
  if (glfwWindowShouldClose(window_)) {
    // The flag is cleared so that one click makes one request; the window itself stays open until
    // close().
    glfwSetWindowShouldClose(window_, GLFW_FALSE);
    tree.request_close();
  }
  apply_platform(tree);
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(window_, &fw, &fh);
  // A minimised window reports 0x0; the last usable size is kept.
  if (fw > 0 && fh > 0) tree.os().window_size = {static_cast<float>(fw), static_cast<float>(fh)};
}

void WindowDriver::draw(SceneTree& tree) {
  if (!window_) return;
  glfwMakeContextCurrent(window_);
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(window_, &fw, &fh);
  if (fw <= 0 || fh <= 0) return;  // minimised
  const glm::ivec2 px(fw, fh);
  renderer_->render(tree, px, tree.os().render_scale);
  double now = tree.get_time();
  // A negative last_frame_ marks the first draw, which gets a nominal 1/60 s. After that the step
  // is in tree time: 2.00 then 2.02 gives 0.02.
  double delta = last_frame_ < 0.0 ? 1.0 / 60.0 : now - last_frame_;
  last_frame_ = now;
  ui_->render(tree, px, delta);
}

void WindowDriver::finish() {
  if (window_) glFinish();
}

void WindowDriver::end_frame(SceneTree& tree) {
  if (!window_) return;
  draw(tree);
  glfwSwapBuffers(window_);
  pace(tree);
}

// Must follow the swap, so that time spent waiting for the display counts towards the period.
void WindowDriver::pace(SceneTree& tree) {
#ifdef __EMSCRIPTEN__
  (void)tree;  // the page's animation frames pace us
#else
  int cap = tree.os().max_fps;
  // Without a cap the monitor's refresh rate is used, or 60 if that is unknown.
  if (cap <= 0) {
    const GLFWvidmode* mode = glfwGetPrimaryMonitor() ? glfwGetVideoMode(glfwGetPrimaryMonitor()) : nullptr;
    cap = mode && mode->refreshRate > 0 ? mode->refreshRate : 60;
  }
  const double period = 1.0 / std::clamp(cap, 10, 1000);
  double now = glfwGetTime();
  if (last_swap_ < 0.0 || now - last_swap_ > 0.25) last_swap_ = now - period;  // first frame, or a long stall
  // A swap that waited for the display took most of a period; one that did
  // not (vsync off, or ignored as by a virtual display) is held back here.
  const double due = last_swap_ + period;
  // At 60 fps the period is 16.7 ms and the threshold 12.5 ms: 5 ms after the last swap it sleeps
  // about 11.7 ms, while at 14 ms it goes straight on. The quarter period of slack avoids adding a
  // sleep to a swap that already waited.
  if (now < due - 0.25 * period) {
    std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    now = glfwGetTime();
  }
  last_swap_ = now;
#endif
}

// Reads the back buffer, whose contents are undefined after a swap, so call it after draw() and
// before swapping. Without a window the image is returned as default-constructed.
Image WindowDriver::read_pixels() const {
  Image img;
  if (!window_) return img;
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(window_, &fw, &fh);
  img = Image::create(fw, fh);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<unsigned char> raw(img.pixels.size());
  glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  const std::size_t row = static_cast<std::size_t>(fw) * 4;
  // GL returns the bottom row first, so rows are copied in reverse: with fh = 3, output row 0
  // comes from raw row 2.
  for (int y = 0; y < fh; ++y)
    std::copy_n(raw.data() + static_cast<std::size_t>(fh - 1 - y) * row, row, img.pixels.data() + y * row);
  ++img.version;
  return img;
}

}  // namespace vz
