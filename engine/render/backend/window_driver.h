#pragma once
// The client's frame driver: a GLFW window with an OpenGL 3.3 core
// context. Each frame it polls the window's events into Input, follows the
// Platform's title, vsync, render scale and fullscreen requests, reports
// the drawable size in Platform::window_size, and draws the 3D view and the
// controls. The close button asks the tree to close.
#include <memory>

#include "engine/os/frame_driver.h"
#include "engine/render/image.h"

struct GLFWwindow;

namespace vz {

class Renderer;
class UiRenderer;
class GlfwInput;

class WindowDriver : public FrameDriver {
 public:
  // `visible` false keeps the window hidden (tests and benchmarks).
  explicit WindowDriver(bool visible = true);
  ~WindowDriver() override;

  // False, leaving nothing behind, when there is no display or no GL 3.3.
  bool open(SceneTree& tree) override;
  void begin_frame(SceneTree& tree) override;
  void end_frame(SceneTree& tree) override;

  // Draws the current state without presenting (end_frame does both).
  void draw(SceneTree& tree);
  // Waits until the GPU has finished the frame (for timing).
  void finish();
  // The last drawn picture (top row first).
  Image read_pixels() const;
  Renderer* renderer() const { return renderer_.get(); }
  GLFWwindow* window() const { return window_; }
  void close();

 private:
  void apply_platform(SceneTree& tree);
  // Holds the frame rate at Platform::max_fps (the display's rate when 0)
  // where the swap does not wait for the display.
  void pace(SceneTree& tree);
  double last_swap_ = -1.0;
  GLFWwindow* window_ = nullptr;
  bool visible_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<UiRenderer> ui_;
  std::unique_ptr<GlfwInput> input_;
  std::string title_;
  int vsync_ = -1;
  bool fullscreen_ = false;
  int windowed_x_ = 0, windowed_y_ = 0, windowed_w_ = 1280, windowed_h_ = 720;
  double last_frame_ = -1.0;
  bool glfw_ready_ = false;
};

}  // namespace vz
