/*
 * Drives the node tree frame by frame and holds what works around it: timers, tweens, groups,
 * deferred calls and extensions. A step polls the extensions, runs the due physics ticks,
 * processes the nodes, advances timers and tweens, and ends with deferred calls and frees.
 * Callbacks may change the tree or these lists while they are walked, so the loops work on
 * snapshots or by index, and queued frees wait for run_deferred.
 */
#include "engine/core/scene_tree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "engine/core/scene_timer.h"
#include "engine/core/tween.h"

namespace vz {

namespace detail {
void report_task_exception(std::exception_ptr e) {
  try {
    // The stored exception can only be examined by throwing it again. Both handlers end it here,
    // so the caller carries on.
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "ERROR: task ended by exception: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "ERROR: task ended by an unknown exception\n");
  }
}
}  // namespace detail

namespace {
// Step timings only take differences, so any monotonic origin will do.
double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Collects nodes in tree order with weak handles, so nodes freed by an
// earlier callback are skipped.
void collect(Node* n, std::vector<NodeRef<Node>>& out) {
  out.emplace_back(n);
  for (int i = 0, count = n->get_child_count(); i < count; ++i) collect(n->get_child(i), out);
}

// The nodes whose processing of that kind is on, stepping over subtrees that
// hold none (most of a crowded world: meshes, lights, shapes). A node freed
// by an earlier callback leaves its slot empty.
template <bool Physics>
void collect_processing(Node* n, Node::WalkList& out) {
  constexpr Node::WalkKind kind = Physics ? Node::WALK_PHYSICS : Node::WALK_PROCESS;
  const bool self = Physics ? n->is_physics_processing() : n->is_processing();
  if (self) out.add(n);
  // The count includes this node itself. With its own flag on, a count of 1 means nothing below,
  // while 3 means two descendants still to find.
  if (n->walk_count(kind) == (self ? 1u : 0u)) return;  // none below (a shot's meshes and trail)
  for (int i = 0, count = n->get_child_count(); i < count; ++i)
    if (n->child_walked(i, kind)) collect_processing<Physics>(n->get_child(i), out);
}
}  // namespace

SceneTree::SceneTree()
    : root_(std::make_unique<Node>("root")) {
  // The root has no parent whose add_child would do this, so the constructor makes it enter and
  // become ready.
  root_->propagate_enter(this);
  root_->propagate_ready();
}

SceneTree::~SceneTree() {
  // Services and scenes leave the tree before the facilities they use go.
  if (root_) {
    root_->propagate_exit();
    root_.reset();
  }
  timers_.clear();
  tweens_.clear();
  // Newest first: a facility may use an older one while it goes.
  while (!extensions_order_.empty()) {
    // The map is keyed by type, which is not known here, so the entry is found by its pointer.
    TreeExtension* e = extensions_order_.back();
    extensions_order_.pop_back();
    for (auto it = extensions_.begin(); it != extensions_.end(); ++it)
      if (it->second.get() == e) {
        extensions_.erase(it);
        break;
      }
  }
}

void SceneTree::step(double delta) {
  // NaN is the one value unequal to itself. Let through, it would stay in accumulator_ and time_
  // for good.
  if (delta < 0.0 || !(delta == delta)) delta = 0.0;
  const double started = monotonic_seconds();
  ++frames_;
  // Each phase finishes for all extensions before the next begins, so after_poll can count on
  // every poll being done.
  for (std::size_t i = 0; i < extensions_order_.size(); ++i) extensions_order_[i]->begin_frame();
  // Polling can deliver messages that build nodes, and nodes can add
  // facilities: walk by index so a growing list stays valid.
  for (std::size_t i = 0; i < extensions_order_.size(); ++i) extensions_order_[i]->poll();
  for (std::size_t i = 0; i < extensions_order_.size(); ++i) extensions_order_[i]->after_poll();
  const double polled = monotonic_seconds();

  const double dt = get_physics_step();
  accumulator_ += delta;
  int steps = 0;
  // At 60 ticks per second a tick is due from 0.0125 s on. A frame of 0.013 s runs one and leaves
  // about -0.0037; a following frame of 0.020 s brings that to 0.0163, again one tick. The 1e-9
  // absorbs rounding.
  while (accumulator_ + 1e-9 >= dt * (1.0 - TICK_SLACK)) {
    if (steps >= max_physics_steps_per_frame) {
      // With the defaults, a delta of 1 s runs 8 ticks and drops about 0.867 s, though time_ still
      // advances by the full second.
      accumulator_ = 0.0;  // bounded catch-up: drop what is left
      break;
    }
    accumulator_ -= dt;
    ++steps;
    ++physics_frames_;
    in_physics_ = true;
    physics_frame.emit(dt);
    {
      // Gathered afresh each tick, after physics_frame, so nodes its listeners add take part at
      // once; nodes added during the loop wait for the next tick.
      Node::WalkList nodes(root_->walk_count(Node::WALK_PHYSICS));
      collect_processing<true>(root_.get(), nodes);
      for (std::size_t i = 0; i < nodes.size(); ++i)
        if (Node* n = nodes[i]; n && n->is_inside_tree()) n->_propagate_physics_process(dt);
    }
    physics_frame_post.emit(dt);
    in_physics_ = false;
  }
  const double physics_done = monotonic_seconds();

  // Advanced after the physics ticks, which therefore still see the time at which the frame began.
  time_ += delta;
  {
    Node::WalkList nodes(root_->walk_count(Node::WALK_PROCESS));
    collect_processing<false>(root_.get(), nodes);
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (Node* n = nodes[i]; n && n->is_inside_tree()) n->_propagate_process(delta);
  }
  process_frame.emit(delta);

  run_timers(delta);
  run_tweens(delta);
  run_deferred();
  for (std::size_t i = 0; i < extensions_order_.size(); ++i) extensions_order_[i]->frame_end();
  for (std::size_t i = 0; i < extensions_order_.size(); ++i) extensions_order_[i]->after_frame_end();
  last_step_times_ = {polled - started, physics_done - polled, monotonic_seconds() - started};
}

void SceneTree::run_timers(double delta) {
  // Listeners may create timers, which would invalidate iterators into timers_. The copy avoids
  // that, and a timer made here first counts down in the next step.
  auto timers = timers_;
  for (auto& t : timers) {
    if (t->fired) continue;
    t->time_left -= delta;
    if (t->time_left <= 1e-9) {
      t->time_left = 0.0;
      t->fired = true;
      t->timeout.emit();
    }
  }
  std::erase_if(timers_, [](const std::shared_ptr<SceneTimer>& t) { return t->fired; });
}

void SceneTree::run_tweens(double delta) {
  auto tweens = tweens_;
  for (auto& t : tweens)
    if (!t->step(delta)) t->kill();
  std::erase_if(tweens_, [](const std::shared_ptr<Tween>& t) { return !t->is_valid(); });
}

void SceneTree::run_deferred() {
  // Frees queued outside a tree whose node has entered this one since.
  Node::free_queued_orphans();
  // Calls made while running deferred calls run in the same pass.
  for (int guard = 0; guard < 64 && (!deferred_.empty() || !free_queue_.empty() || !detached_frees_.empty());
       ++guard) {
    // Each queue is moved out before its entries run, so whatever they queue lands in the emptied
    // member for the next pass. After 64 passes the rest waits for the next frame, so a call that
    // keeps queuing itself cannot hang this one.
    auto calls = std::move(deferred_);
    deferred_.clear();
    for (auto& d : calls)
      if (!d.has_owner || !d.owner.expired()) d.fn();
    auto detached = std::move(detached_frees_);
    detached_frees_.clear();
    detached.clear();
    auto frees = std::move(free_queue_);
    free_queue_.clear();
    for (auto& r : frees) {
      Node* n = r.get();
      // The handle reads null if the node was queued twice or already went with its parent. The
      // root is never freed this way.
      if (!n || n == root_.get()) continue;
      if (Node* p = n->get_parent()) p->remove_child(n).reset();
    }
  }
  Node::free_queued_orphans();
}

std::shared_ptr<SceneTimer> SceneTree::create_timer(double seconds) {
  // A timer made in a node's _process is already counted down in the same step: 0.1 s with a delta
  // of 0.016 ends that step at 0.084.
  auto t = std::make_shared<SceneTimer>(seconds);
  timers_.push_back(t);
  return t;
}

std::shared_ptr<Tween> SceneTree::create_tween() {
  auto t = std::make_shared<Tween>(std::weak_ptr<void>(), false);
  tweens_.push_back(t);
  return t;
}

std::shared_ptr<Tween> SceneTree::create_tween(Node* owner) {
  if (!owner) return create_tween();
  auto t = std::make_shared<Tween>(std::weak_ptr<void>(owner->life_token()), true);
  tweens_.push_back(t);
  return t;
}

std::vector<Node*> SceneTree::get_nodes_in_group(std::string_view group) const {
  auto it = groups_.find(std::string(group));
  if (it == groups_.end()) return {};
  // The copy stays valid when membership changes, but its raw pointers do not keep the nodes
  // alive.
  return it->second;
}

void SceneTree::get_nodes_in_group(std::string_view group, std::vector<Node*>& out) const {
  out.clear();
  auto it = groups_.find(std::string(group));
  if (it != groups_.end()) out.assign(it->second.begin(), it->second.end());
}

Node* SceneTree::get_first_node_in_group(std::string_view group) const {
  auto it = groups_.find(std::string(group));
  if (it == groups_.end() || it->second.empty()) return nullptr;
  return it->second.front();
}

Node* SceneTree::get_current_scene() const { return current_scene_; }

void SceneTree::set_current_scene(Node* scene) { current_scene_ = scene; }

bool SceneTree::change_scene_to_file(const std::string& path) {
  if (!scenes_.has(path)) return false;
  NodeRef<Node> old(current_scene_);
  // Deferred because the caller may be running inside the old scene. The weak handle covers that
  // scene being freed before the call runs.
  _call_deferred(nullptr, [this, old, path]() mutable {
    if (Node* o = old.get()) {
      // Another scene may have been set since the request; that one is kept until the new scene
      // replaces it.
      if (current_scene_ == o) current_scene_ = nullptr;
      if (Node* p = o->get_parent()) p->remove_child(o).reset();
    }
    auto scene = scenes_.instantiate(path);
    // The builder may have been removed since the check, or may return null; the old scene is gone
    // by then all the same.
    if (!scene) return;
    Node* s = root_->add_child(std::move(scene));
    current_scene_ = s;
  });
  return true;
}

void SceneTree::notify_all(int what) {
  std::vector<NodeRef<Node>> nodes;
  collect(root_.get(), nodes);
  for (auto& r : nodes)
    if (Node* n = r.get()) n->_notification(what);
}

void SceneTree::request_close() {
  notify_all(Node::NOTIFICATION_WM_CLOSE_REQUEST);
  // Read after the notification, so a node can still turn auto_accept_quit off in its handler.
  if (auto_accept_quit) quit(exit_code_);
}

void SceneTree::quit(int exit_code) {
  // Only records the request: step does not look at it, so whoever drives the frames has to.
  quit_requested_ = true;
  exit_code_ = exit_code;
}

void SceneTree::_queue_free(Node* node) { free_queue_.emplace_back(node); }

void SceneTree::free_at_frame_end(std::unique_ptr<Node> node) {
  if (node) detached_frees_.push_back(std::move(node));
}

void SceneTree::_call_deferred(const Node* owner, UniqueFunction<void()> fn) {
  Deferred d;
  // An empty weak_ptr also reads as expired, so this flag tells a call without an owner, which
  // runs, from one whose owner is gone, which is skipped.
  d.has_owner = owner != nullptr;
  if (owner) d.owner = owner->life_token();
  d.fn = std::move(fn);
  deferred_.push_back(std::move(d));
}

void SceneTree::_register_group(Node* node, const std::string& group) {
  auto& v = groups_[group];
  // Registering twice keeps one entry, and the order stays that of registration, which decides the
  // first node in a group.
  if (std::find(v.begin(), v.end(), node) == v.end()) v.push_back(node);
}

void SceneTree::_unregister_group(Node* node, const std::string& group) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  // The emptied list stays in the map, so lookups must allow for a group without members.
  std::erase(it->second, node);
}

}  // namespace vz
