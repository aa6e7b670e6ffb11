#pragma once
// The root of the scene graph and its frame loop.
//
// step(delta) runs one frame: input events, as many fixed physics ticks as
// the accumulated time allows (bounded), per-frame processing, timers and
// tweens, deferred calls and frees. Tests drive time through step(); nothing
// sleeps.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_timer.h"
#include "engine/core/signal.h"
#include "engine/core/tree_extension.h"

namespace vz {

class SceneTimer;
class Tween;
class Platform;
class Input;

class SceneTree {
 public:
  SceneTree();
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  Node* get_root() const { return root_.get(); }

  void step(double delta);
  // Where the last finished step spent its time, in seconds of the
  // monotonic clock (for a server's tick statistics).
  struct StepTimes {
    double poll = 0.0;     // the facilities' polls (network reads and their calls)
    double physics = 0.0;  // every physics tick of the step
    double total = 0.0;
  };
  const StepTimes& get_last_step_times() const { return last_step_times_; }

  // Fixed physics rate and the most ticks one frame may run (the rest of the
  // accumulated time is dropped).
  int physics_ticks_per_second = 60;
  int max_physics_steps_per_frame = 8;
  // Frames paced at the tick rate wake a little early or late; counted
  // strictly they alternate between no tick and two. A tick may come this
  // fraction of a period early, and the next frame pays it back, so the rate
  // over time stays exact.
  static constexpr double TICK_SLACK = 0.25;
  double get_physics_step() const { return 1.0 / physics_ticks_per_second; }
  bool is_in_physics_frame() const { return in_physics_; }
  uint64_t get_frame() const { return frames_; }
  uint64_t get_physics_frame() const { return physics_frames_; }
  // Seconds of game time since the tree was made.
  double get_time() const { return time_; }

  std::shared_ptr<SceneTimer> create_timer(double seconds);
  // An unbound tween (lives until it finishes or is killed).
  std::shared_ptr<Tween> create_tween();
  // A tween that dies with `owner`.
  std::shared_ptr<Tween> create_tween(Node* owner);

  std::vector<Node*> get_nodes_in_group(std::string_view group) const;
  // The same into a buffer the caller keeps, so a per-frame walk allocates
  // nothing once the buffer has grown.
  void get_nodes_in_group(std::string_view group, std::vector<Node*>& out) const;
  Node* get_first_node_in_group(std::string_view group) const;

  // The root child named S::SERVICE_NAME, if it is an S.
  template <class S>
  S* service() const {
    return root_->get_node_as<S>(S::SERVICE_NAME);
  }

  // The scene loaded with change_scene_to_file, a child of the root.
  Node* get_current_scene() const;
  void set_current_scene(Node* scene);
  // Frees the current scene and instances the registered scene at `path` in
  // its place (deferred to the end of the frame). False, and nothing changes,
  // when no such scene is registered.
  bool change_scene_to_file(const std::string& path);

  SceneRegistry& scenes() { return scenes_; }
  Random& random() { return random_; }
  // Defined by the os and input modules (their tree extensions).
  Platform& os();
  Input& input();

  template <class E>
  E& extension() {
    auto it = extensions_.find(typeid(E));
    if (it == extensions_.end()) {
      auto e = std::make_unique<E>(*this);
      E* p = e.get();
      extensions_order_.push_back(p);
      extensions_.emplace(typeid(E), std::move(e));
      return *p;
    }
    return static_cast<E&>(*it->second);
  }
  template <class E>
  E* find_extension() const {
    auto it = extensions_.find(typeid(E));
    return it == extensions_.end() ? nullptr : static_cast<E*>(it->second.get());
  }

  // Sends an application event to every node (parents first).
  void notify_all(int what);
  // The window's close button: every node hears it, then the tree quits
  // unless auto_accept_quit is off.
  void request_close();
  bool auto_accept_quit = true;

  void quit(int exit_code = 0);
  bool is_quit_requested() const { return quit_requested_; }
  int get_exit_code() const { return exit_code_; }

  // Emitted at the start of every physics tick and after each frame's
  // processing, for facilities that work in step with the tree.
  Signal<double> physics_frame;
  Signal<double> process_frame;
  // Emitted at the end of every physics tick, after the nodes' physics work.
  Signal<double> physics_frame_post;

  // Runs `fn` at the end of this frame (it may hold move-only state).
  void call_deferred(UniqueFunction<void()> fn) { _call_deferred(nullptr, std::move(fn)); }
  // Keeps a node that was taken out of the tree until the end of the frame,
  // then frees it: it leaves the groups and paths at once, and callers still
  // running on it stay valid.
  void free_at_frame_end(std::unique_ptr<Node> node);

  // Internal: used by Node.
  void _queue_free(Node* node);
  void _call_deferred(const Node* owner, UniqueFunction<void()> fn);
  void _register_group(Node* node, const std::string& group);
  void _unregister_group(Node* node, const std::string& group);

 private:
  void run_deferred();
  void run_timers(double delta);
  void run_tweens(double delta);

  std::unique_ptr<Node> root_;
  Node* current_scene_ = nullptr;
  SceneRegistry scenes_;
  Random random_;
  std::vector<std::shared_ptr<SceneTimer>> timers_;
  std::vector<std::shared_ptr<Tween>> tweens_;
  struct Deferred {
    bool has_owner;
    std::weak_ptr<void> owner;
    UniqueFunction<void()> fn;
  };
  std::vector<Deferred> deferred_;
  std::vector<NodeRef<Node>> free_queue_;
  std::vector<std::unique_ptr<Node>> detached_frees_;
  std::unordered_map<std::string, std::vector<Node*>> groups_;
  std::unordered_map<std::type_index, std::unique_ptr<TreeExtension>> extensions_;
  std::vector<TreeExtension*> extensions_order_;
  double accumulator_ = 0.0;
  double time_ = 0.0;
  StepTimes last_step_times_;
  uint64_t frames_ = 0;
  uint64_t physics_frames_ = 0;
  bool in_physics_ = false;
  bool quit_requested_ = false;
  int exit_code_ = 0;
};

}  // namespace vz
