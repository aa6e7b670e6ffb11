// Node lifetimes: a freed node stays valid until the frame ends, whoever
// frees it and wherever it is, and nothing outlives it by accident.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"

using namespace vz;

namespace {

// Records its own destruction so a test can see when a free really happened.
struct Watched : Node3D {
  explicit Watched(std::string n, std::vector<std::string>* log) : Node3D(std::move(n)), log_(log) {}
  ~Watched() override { log_->push_back("freed " + get_name()); }
  std::vector<std::string>* log_;
};

struct Emitter : Node {
  Emitter() : Node("Emitter") {}
  Signal<int> hit;
};

TEST(Lifetimes, TweenTargetFreedMidTweenStopsTouchingIt) {
  SceneTree tree;
  std::vector<std::string> log;
  auto* target = tree.get_root()->add_child(std::make_unique<Watched>("Target", &log));
  auto tw = target->create_tween();
  tw->tween_field(&target->position.x, 10.0f, 1.0);
  // Halfway the tween itself frees its target; the rest must not write to it.
  tw->parallel().tween_callback([target] { target->queue_free(); }).set_delay(0.5);
  bool finished = false;
  tw->finished.connect([&] { finished = true; });
  tree.step(0.25);
  EXPECT_NEAR(target->position.x, 2.5f, 1e-3f);
  tree.step(0.3);  // the callback runs; the free waits for the frame's end
  EXPECT_EQ(log, std::vector<std::string>{"freed Target"});
  for (int i = 0; i < 10; ++i) tree.step(0.1);  // ASan reports any write to the freed node
  EXPECT_FALSE(tw->is_valid());
  EXPECT_FALSE(finished);
}

TEST(Lifetimes, QueueFreeOutsideTheTreeWaitsForTheFrameEnd) {
  std::vector<std::string> log;
  SceneTree tree;
  {
    // Detached: freed at the end of the next frame of any tree.
    auto parent = std::make_unique<Node>("Detached");
    auto* child = parent->add_child(std::make_unique<Watched>("Child", &log));
    NodeRef<Node> ref(child);
    child->queue_free();
    child->queue_free();  // twice is once
    EXPECT_TRUE(child->is_queued_for_deletion());
    EXPECT_EQ(child->get_name(), "Child");  // still valid after the call
    EXPECT_EQ(parent->get_child_count(), 1);
    tree.step(0.0);
    EXPECT_FALSE(ref);
    EXPECT_EQ(parent->get_child_count(), 0);
  }
  {
    // Queued while detached, then added to a tree before the frame ends:
    // that tree frees it at its frame end.
    auto holder = std::make_unique<Node>("Holder");
    auto* child = holder->add_child(std::make_unique<Watched>("Later", &log));
    child->queue_free();
    Node* h = tree.get_root()->add_child(std::move(holder));
    EXPECT_EQ(h->get_child_count(), 1);
    tree.step(0.0);
    EXPECT_EQ(h->get_child_count(), 0);
  }
  {
    // No tree at all: an explicit safe point frees it.
    auto parent = std::make_unique<Node>("NoTree");
    parent->add_child(std::make_unique<Watched>("Orphan", &log))->queue_free();
    EXPECT_EQ(Node::free_queued_orphans(), 1);
    EXPECT_EQ(parent->get_child_count(), 0);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"freed Child", "freed Later", "freed Orphan"}));
}

Task<int> wait_then(SceneTree* tree, double seconds, int value) {
  co_await tree->create_timer(seconds)->timeout;
  co_return value;
}

TEST(Lifetimes, TaskCancelledWhileAwaitingDropsItsFrame) {
  SceneTree tree;
  auto* n = tree.get_root()->add_child(std::make_unique<Node>("Waiter"));
  bool resumed = false;
  std::vector<std::string> log;
  n->run([](SceneTree* t, bool* done, std::vector<std::string>* out) -> Task<> {
    Watched local("TaskLocal", out);  // lives in the coroutine frame
    int v = co_await wait_then(t, 1.0, 7);
    *done = v == 7;
  }(&tree, &resumed, &log));
  tree.step(0.5);
  EXPECT_EQ(n->running_task_count(), 1u);
  // Leaving the tree (not freed) cancels at the suspension point.
  auto detached = tree.get_root()->remove_child(n);
  EXPECT_EQ(log, std::vector<std::string>{"freed TaskLocal"});
  EXPECT_EQ(detached->running_task_count(), 0u);
  for (int i = 0; i < 4; ++i) tree.step(0.5);  // the timer fires into nothing
  EXPECT_FALSE(resumed);
}

TEST(Lifetimes, HandlerFreeingTheEmitterLeavesTheEmitValid) {
  SceneTree tree;
  auto* emitter = tree.get_root()->add_child(std::make_unique<Emitter>());
  std::vector<std::string> calls;
  emitter->hit.connect(emitter, [&, emitter](int v) {
    emitter->queue_free();
    calls.push_back("first " + std::to_string(v));
  });
  // Owned by the emitter and after the free: still called, the emitter is
  // valid until the frame ends.
  emitter->hit.connect(emitter, [&, emitter](int) { calls.push_back("second " + emitter->get_name()); });
  NodeRef<Emitter> ref(emitter);
  emitter->hit.emit(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"first 3", "second Emitter"}));
  tree.step(0.0);
  EXPECT_FALSE(ref);

  // A handler that destroys the emitter outright mid-emit: the emit finishes
  // on its own copy of the connections.
  auto* again = tree.get_root()->add_child(std::make_unique<Emitter>());
  int later = 0;
  again->hit.connect([&, again](int) { tree.get_root()->remove_child(again).reset(); });
  again->hit.connect([&](int) { ++later; });
  again->hit.emit(1);
  EXPECT_EQ(later, 1);
}

// Runs a callback from its process and physics process.
struct Runner : Node {
  explicit Runner(std::string n, std::vector<std::string>* log) : Node(std::move(n)), log_(log) {}
  void _process(double) override {
    log_->push_back(get_name());
    if (on_process) on_process();
  }
  void _physics_process(double) override {
    if (on_physics) on_physics();
  }
  std::vector<std::string>* log_;
  std::function<void()> on_process, on_physics;
};

TEST(Lifetimes, NodesDestroyedOutrightMidWalkAreNotRun) {
  SceneTree tree;
  std::vector<std::string> log;
  Node* root = tree.get_root();
  auto* first = root->add_child(std::make_unique<Runner>("First", &log));
  auto* doomed = root->add_child(std::make_unique<Runner>("Doomed", &log));
  doomed->add_child(std::make_unique<Runner>("DoomedChild", &log));
  root->add_child(std::make_unique<Runner>("Last", &log));
  first->on_process = [&] {
    if (doomed) root->remove_child(doomed).reset();
    doomed = nullptr;
  };
  tree.step(1.0 / 60.0);
  EXPECT_EQ(log, (std::vector<std::string>{"First", "Last"}));

  // A walk of another tree run from inside this one's: a node of this tree
  // destroyed there is still skipped here, and both walks end cleanly.
  SceneTree other;
  auto* inner = other.get_root()->add_child(std::make_unique<Runner>("Inner", &log));
  auto* victim = root->add_child(std::make_unique<Runner>("Victim", &log));
  inner->on_process = [&] {
    if (victim) root->remove_child(victim).reset();
    victim = nullptr;
  };
  first->on_process = [&] { other.step(1.0 / 60.0); };
  log.clear();
  tree.step(1.0 / 60.0);
  EXPECT_EQ(log, (std::vector<std::string>{"First", "Inner", "Last"}));
  log.clear();
  tree.step(1.0 / 60.0);
  other.step(1.0 / 60.0);
  EXPECT_EQ(log, (std::vector<std::string>{"First", "Inner", "Last", "Inner"}));
}

TEST(EngineHelpers, ScopedConnectionDeferredMoveOnlyTypedSceneAndChildLookup) {
  SceneTree tree;
  Signal<> sig;
  int calls = 0;
  {
    ScopedConnection scoped = sig.connect([&] { ++calls; });
    ScopedConnection moved = std::move(scoped);
    sig.emit();
    EXPECT_TRUE(moved.connected());
  }
  sig.emit();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sig.connection_count(), 0u);

  // Deferred calls take move-only callables and run at the frame end, unless
  // their node is gone by then.
  auto* owner = tree.get_root()->add_child(std::make_unique<Node>("Owner"));
  auto payload = std::make_unique<int>(5);
  int seen = 0;
  owner->call_deferred([p = std::move(payload), &seen] { seen = *p; });
  EXPECT_EQ(seen, 0);
  tree.step(0.0);
  EXPECT_EQ(seen, 5);
  owner->call_deferred([&seen] { seen = -1; });
  tree.get_root()->remove_child(owner).reset();
  tree.step(0.0);
  EXPECT_EQ(seen, 5);

  tree.scenes().add("scenes/timer", [] { return std::make_unique<Timer>("T"); });
  auto timer = tree.scenes().instantiate_as<Timer>("scenes/timer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->get_name(), "T");
  EXPECT_EQ(tree.scenes().instantiate_as<Node3D>("scenes/timer"), nullptr);  // another type
  EXPECT_EQ(tree.scenes().instantiate_as<Timer>("scenes/missing"), nullptr);

  auto top = std::make_unique<Node>("Top");
  auto* mid = top->add_child(std::make_unique<Node>("Mid"));
  auto* deep = mid->add_child(std::make_unique<Timer>("Deep"));
  EXPECT_EQ(top->find_child("Deep"), nullptr);
  EXPECT_EQ(top->find_child_as<Timer>("Deep", true), deep);
  EXPECT_EQ(top->find_child("Mid"), mid);
}

}  // namespace
