/*
 * Covers the node tree and the frame loop that drives it: lifecycle callbacks, names, transforms,
 * physics ticks, signals, coroutines, timers and tweens. Most tests build a SceneTree, attach
 * nodes and advance time by hand with step(), so results depend on the given deltas and not on a
 * clock. A step of 0.0 is used to reach the end of a frame, where queued frees take effect. Where
 * the engine keeps derived data, such as sibling names or walk counts, the tests compare it with a
 * plain recomputation.
 */
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"

using namespace vz;

namespace {

// Writes lifecycle events to a shared log and counts its ticks. The log is not owned and must
// outlive the node, since leaving the tree writes to it too; tests therefore declare the log
// before the tree.
struct Recorder : Node {
  explicit Recorder(std::string n, std::vector<std::string>* log) : Node(std::move(n)), log_(log) {}
  void _enter_tree() override { log_->push_back("enter " + get_name()); }
  void _ready() override { log_->push_back("ready " + get_name()); }
  void _exit_tree() override { log_->push_back("exit " + get_name()); }
  void _physics_process(double) override { ++physics_ticks; }
  void _process(double) override { ++frames; }
  std::vector<std::string>* log_;
  int physics_ticks = 0;
  int frames = 0;
};

TEST(NodeTree, LifecycleOrderPathsGroupsAndMeta) {
  std::vector<std::string> log;
  SceneTree tree;
  auto parent = std::make_unique<Recorder>("Parent", &log);
  parent->add_child(std::make_unique<Recorder>("Child", &log));
  Node* p = tree.get_root()->add_child(std::move(parent));
  // The subtree was assembled outside the tree and logged nothing until now. Entering runs parent
  // first, ready runs child first, so a node's children are ready before it is.
  EXPECT_EQ(log, (std::vector<std::string>{"enter Parent", "enter Child", "ready Child", "ready Parent"}));

  EXPECT_EQ(tree.get_root()->get_node("Parent/Child"), p->get_child(0));
  EXPECT_EQ(p->get_child(0)->get_node("../Child"), p->get_child(0));
  EXPECT_EQ(p->get_node("/root/Parent"), p);
  EXPECT_EQ(p->get_node("Nope"), nullptr);
  EXPECT_EQ(tree.get_root()->find_child("Child"), nullptr);  // not a direct child
  EXPECT_EQ(tree.get_root()->find_child("Child", true), p->get_child(0));

  // Duplicate sibling names get a suffix so paths stay unique.
  Node* dup = p->add_child(std::make_unique<Node>("Child"));
  EXPECT_NE(dup->get_name(), "Child");

  p->add_to_group("ships");
  EXPECT_EQ(tree.get_nodes_in_group("ships"), std::vector<Node*>{p});
  p->set_meta("radius", 50);
  EXPECT_EQ(p->get_meta("radius").get<int>(), 50);
  EXPECT_TRUE(p->get_meta("missing").is_null());
  EXPECT_EQ(p->get_meta("missing", 10).get<int>(), 10);

  log.clear();
  p->queue_free();
  EXPECT_NE(tree.get_root()->get_node("Parent"), nullptr);  // deferred
  tree.step(0.0);
  EXPECT_EQ(tree.get_root()->get_node("Parent"), nullptr);
  // Leaving runs child first, the reverse of entering.
  EXPECT_EQ(log, (std::vector<std::string>{"exit Child", "exit Parent"}));
  EXPECT_TRUE(tree.get_nodes_in_group("ships").empty());
}

// Many same-named siblings (hit effects) with removals and renames: every
// added child gets the lowest free suffix, and lookups by name find the first
// sibling of that name, as a plain scan of the children would.
TEST(NodeTree, SiblingNamesStayUniqueThroughAddsRemovalsAndRenames) {
  Node parent("Parent");
  // A fixed seed makes a failure repeat at the same step.
  std::mt19937 rng(7);
  // "Hit1" + "2" reads like "Hit" + "12": both bases are in play.
  const std::vector<std::string> bases = {"Hit", "Hit1", "Spark", "Hit12"};
  // A multiset because renames can give two siblings the same name. Erasing goes through find() to
  // drop one copy; erasing by value would drop them all.
  std::multiset<std::string> names;  // the children's names
  // The reference answer: a linear scan in child order, null when no child has the name.
  auto first_named = [&](const std::string& name) -> Node* {
    for (int i = 0; i < parent.get_child_count(); ++i)
      if (parent.get_child(i)->get_name() == name) return parent.get_child(i);
    return nullptr;
  };
  for (int step = 0; step < 3000; ++step) {
    // Values 0 to 5 add, 6 to 8 remove and 9 renames. That gains about 0.3 children a step, or
    // some 900 over 3000 steps, so the final check for more than 100 has ample room.
    int op = static_cast<int>(rng() % 10);
    int n = parent.get_child_count();
    if (op < 6 || n == 0) {
      std::string base = bases[rng() % bases.size()];
      std::string expected = base;
      // The bare name comes first, then suffixes from 2 upwards. With "Hit" and "Hit2" taken the
      // next "Hit" becomes "Hit3"; once "Hit2" is removed, that name is handed out again.
      for (int i = 2; names.count(expected); ++i) expected = base + std::to_string(i);
      Node* c = parent.add_child(std::make_unique<Node>(base));
      ASSERT_EQ(c->get_name(), expected) << "step " << step;
      names.insert(expected);
    } else if (op < 9) {
      // Holding the removed node keeps its name readable for the line below; it is destroyed at
      // the end of this branch.
      auto gone = parent.remove_child(parent.get_child(static_cast<int>(rng() % n)));
      names.erase(names.find(gone->get_name()));
    } else {
      // Renames may clash; lookups then take the first in order.
      Node* c = parent.get_child(static_cast<int>(rng() % n));
      names.erase(names.find(c->get_name()));
      c->set_name(bases[rng() % bases.size()] + std::to_string(rng() % 40));
      names.insert(c->get_name());
    }
    std::string probe = bases[rng() % bases.size()] + std::to_string(rng() % 40);
    // A random probe often misses and tests the null result; about half the time an existing name
    // replaces it so that hits are tested as well.
    if (rng() % 2 && parent.get_child_count() > 0)
      probe = parent.get_child(static_cast<int>(rng() % parent.get_child_count()))->get_name();
    ASSERT_EQ(parent.find_child(probe, false), first_named(probe)) << probe;
    ASSERT_EQ(parent.get_node(probe), first_named(probe)) << probe;
  }
  EXPECT_GT(parent.get_child_count(), 100);
}

// Global transforms are kept between calls: every change that moves a node,
// on it or on any ancestor, must still show.
TEST(NodeTree, GlobalTransformsFollowAncestorsAndReparenting) {
  // The tolerance absorbs float rounding, notably from the approximate quarter turn below.
  auto near = [](glm::vec3 a, glm::vec3 b) { return glm::length(a - b) < 1e-4f; };
  Node3D a("A"), b("B");
  Node* plain = a.add_child(std::make_unique<Node>("Plain"));  // no transform of its own
  auto* c = plain->add_child(std::make_unique<Node3D>("C"));
  auto* d = c->add_child(std::make_unique<Node3D>("D"));
  c->position = {1, 0, 0};
  // Each read between changes matters: it lets the node store its global transform, which the next
  // change then has to invalidate.
  EXPECT_TRUE(near(d->get_global_position(), {1, 0, 0}));
  a.position = {10, 0, 0};
  EXPECT_TRUE(near(d->get_global_position(), {11, 0, 0}));
  a.rotation.y = 1.5707963f;  // +x turns to -z
  // C's offset (1, 0, 0) turns to (0, 0, -1) and A's position adds 10 on x. Scaling A by 2 next
  // doubles the offset only, giving z = -2.
  EXPECT_TRUE(near(d->get_global_position(), {10, 0, -1}));
  a.scale = glm::vec3(2.0f);
  EXPECT_TRUE(near(d->get_global_position(), {10, 0, -2}));
  d->position = {0, 1, 0};
  // D's local y of 1 is doubled by A's scale, hence 2.
  EXPECT_TRUE(near(d->get_global_position(), {10, 2, -2}));
  EXPECT_TRUE(near(glm::vec3(d->get_global_transform()[3]), {10, 2, -2}));

  b.position = {0, 5, 0};
  // Under B the rotation and scale of A no longer apply: (0, 5, 0) + (1, 0, 0) + (0, 1, 0) = (1,
  // 6, 0).
  b.add_child(plain->remove_child(c));
  EXPECT_TRUE(near(d->get_global_position(), {1, 6, 0}));
  d->set_global_position({3, 3, 3});
  // The parent C sits at (1, 5, 0) globally, so the local position becomes (3-1, 3-5, 3-0). Moving
  // B afterwards must carry D along, as the local value is what stays fixed.
  EXPECT_TRUE(near(d->position, {2, -2, 3}));
  b.position = {0, 0, 0};
  EXPECT_TRUE(near(d->get_global_position(), {3, -2, 3}));
}

TEST(NodeTree, NodeRefReadsNullAfterFree) {
  SceneTree tree;
  Node* n = tree.get_root()->add_child(std::make_unique<Node3D>("Ship"));
  NodeRef<Node3D> ref = n->ref<Node3D>();
  EXPECT_EQ(ref.get(), n);
  n->queue_free();
  tree.step(0.0);
  // n itself dangles by now; only the reference may still be asked.
  EXPECT_FALSE(ref);
}

TEST(SceneTreeLoop, FixedPhysicsStepsAndBoundedCatchUp) {
  std::vector<std::string> log;  // outlives the tree, whose nodes write to it
  SceneTree tree;
  auto* r = tree.get_root()->add_child(std::make_unique<Recorder>("R", &log));
  tree.step(1.0 / 60.0);
  EXPECT_EQ(r->physics_ticks, 1);
  tree.step(0.5 / 60.0);
  EXPECT_EQ(r->physics_ticks, 1);  // half a tick accumulates
  tree.step(0.5 / 60.0);
  EXPECT_EQ(r->physics_ticks, 2);
  // A long frame runs at most max_physics_steps_per_frame ticks and drops the rest.
  tree.step(2.0);
  // Two seconds would be 120 ticks at 60 per second. The single tick of the following step shows
  // that the surplus was dropped and not saved up.
  EXPECT_EQ(r->physics_ticks, 2 + tree.max_physics_steps_per_frame);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(r->physics_ticks, 3 + tree.max_physics_steps_per_frame);
  // Five steps, five process calls: _process runs once per step however many physics ticks that
  // step holds.
  EXPECT_EQ(r->frames, 5);

  // Frames at the tick rate that wake a little early or late still run one
  // tick each, not none and then two; over time the rate stays exact.
  const int before = r->physics_ticks;
  for (int i = 0; i < 40; ++i) {
    // Even frames last 0.9 of a tick and odd ones 1.1. A bare accumulator would run none on the
    // first and two on the second.
    tree.step((i % 2 ? 1.1 : 0.9) / 60.0);
    EXPECT_EQ(r->physics_ticks, before + i + 1) << "frame " << i;
  }
  const int settled = r->physics_ticks;
  // Short frames throughout: 100 times 0.9 is 90 ticks, so a tick run early has to be made up for
  // later.
  for (int i = 0; i < 100; ++i) tree.step(0.9 / 60.0);
  EXPECT_NEAR(r->physics_ticks - settled, 90, 1);
}

// The walks step over subtrees with nothing to run: a node deep under
// data-only parents still runs, through toggles, moves and removals, and the
// counts that steer the walks always match a recount.
std::array<std::uint32_t, Node::WALK_KINDS> recount(const Node* n) {
  // The three entries must stay in the order of Node::WalkKind, because counts_match() casts the
  // array index to that type. The node itself is counted along with its descendants.
  std::array<std::uint32_t, Node::WALK_KINDS> c{n->is_processing() ? 1u : 0u, n->is_physics_processing() ? 1u : 0u,
                                                n->is_container() ? 1u : 0u};
  for (int i = 0; i < n->get_child_count(); ++i) {
    auto sub = recount(n->get_child(i));
    for (int k = 0; k < Node::WALK_KINDS; ++k) c[k] += sub[k];
  }
  return c;
}
// Compares the kept counts with a recount for this node and, by recursion, for its whole subtree.
// It also checks the mark a parent holds per child index, which must be set exactly when that
// child's count is not zero.
bool counts_match(const Node* n) {
  auto c = recount(n);
  for (int k = 0; k < Node::WALK_KINDS; ++k)
    if (c[k] != n->walk_count(static_cast<Node::WalkKind>(k))) return false;
  for (int i = 0; i < n->get_child_count(); ++i) {
    for (int k = 0; k < Node::WALK_KINDS; ++k) {
      const auto kind = static_cast<Node::WalkKind>(k);
      if (n->child_walked(i, kind) != (n->get_child(i)->walk_count(kind) != 0)) return false;
    }
    if (!counts_match(n->get_child(i))) return false;
  }
  return true;
}

TEST(SceneTreeLoop, WalksReachProcessingNodesUnderDataOnlyParents) {
  std::vector<std::string> log;
  SceneTree tree;
  // Plain nodes have nothing to run and are passed by from the start.
  auto* a = tree.get_root()->add_child(std::make_unique<Node3D>("A"));
  auto* b = a->add_child(std::make_unique<Node>("B"));
  EXPECT_FALSE(a->is_processing() || a->is_physics_processing() || b->is_processing());
  // These siblings put Deep at index 5, so moving it to 0 later shifts the marks of all the
  // others.
  for (int i = 0; i < 5; ++i) b->add_child(std::make_unique<Node3D>("Mesh"));
  auto* deep = b->add_child(std::make_unique<Recorder>("Deep", &log));
  tree.step(1.0 / 60.0);
  EXPECT_EQ(deep->frames, 1);
  EXPECT_EQ(deep->physics_ticks, 1);
  EXPECT_TRUE(counts_match(tree.get_root()));

  deep->set_physics_process(false);
  b->move_child(deep, 0);  // the skip marks move with their children
  EXPECT_TRUE(counts_match(tree.get_root()));
  tree.step(1.0 / 60.0);
  EXPECT_EQ(deep->frames, 2);
  EXPECT_EQ(deep->physics_ticks, 1);
  // Deep was the only physics node in this branch, so switching it off must bring the count to
  // zero two levels up.
  EXPECT_EQ(a->walk_count(Node::WALK_PHYSICS), 0u);

  // Moved, with a subtree of its own, under another data-only branch.
  auto* inner = deep->add_child(std::make_unique<Recorder>("Inner", &log));
  auto owned = b->remove_child(deep);
  // Removing Deep takes Inner's share out of the ancestors' counts too.
  EXPECT_EQ(a->walk_count(Node::WALK_PROCESS), 0u);
  auto* c = tree.get_root()->add_child(std::make_unique<Node3D>("C"));
  // Data-only applies to C itself; the processing nodes added beneath it must still be reached.
  c->set_data_only();
  c->add_child(std::move(owned));
  deep->set_physics_process(true);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(deep->frames, 3);
  // Two and not three: the second step ran while Deep's physics was off.
  EXPECT_EQ(deep->physics_ticks, 2);
  EXPECT_EQ(inner->frames, 1);
  EXPECT_TRUE(counts_match(tree.get_root()));

  // Turned off while outside the tree, then put back.
  owned = c->remove_child(deep);
  // With no ancestors attached, these changes can only update the detached subtree; adding it to A
  // must then pass on the new counts.
  owned->set_process(false);
  inner->set_data_only();
  a->add_child(std::move(owned));
  tree.step(1.0 / 60.0);
  EXPECT_EQ(deep->frames, 3);
  EXPECT_EQ(inner->frames, 1);
  EXPECT_EQ(deep->physics_ticks, 3);
  EXPECT_TRUE(counts_match(tree.get_root()));
  c->queue_free();
  tree.step(1.0 / 60.0);
  EXPECT_TRUE(counts_match(tree.get_root()));
}

// A facility's poll may create nodes that bring in further facilities.
struct Late : vz::TreeExtension {
  explicit Late(vz::SceneTree&) {}
  int polls = 0;
  void poll() override { ++polls; }
};
// Each N is a distinct type and so a separate facility, which makes the set of facilities grow.
template <int N>
struct Filler : vz::TreeExtension {
  explicit Filler(vz::SceneTree&) {}
};
// Adds four facilities from inside its own poll, so the set changes while it is being walked.
// Later polls ask for the same types again and get the existing ones.
struct Growing : vz::TreeExtension {
  explicit Growing(vz::SceneTree& t) : tree(&t) {}
  vz::SceneTree* tree;
  void poll() override {
    tree->extension<Filler<1>>();
    tree->extension<Filler<2>>();
    tree->extension<Filler<3>>();
    tree->extension<Late>();
  }
};

TEST(SceneTreeLoop, AFacilityAddedWhilePollingIsPolledSafely) {
  vz::SceneTree tree;
  tree.extension<Growing>();
  tree.step(1.0 / 60.0);
  tree.step(1.0 / 60.0);
  // At least one, since it is left open whether a facility is polled in the very step that created
  // it.
  EXPECT_GE(tree.extension<Late>().polls, 1);
}

TEST(Signals, DisconnectDuringEmitAndOwnerFreed) {
  SceneTree tree;
  Signal<int> sig;
  std::vector<std::string> calls;
  // Declared ahead of the first handler so that it can be captured by reference; both connections
  // are assigned before the first emit uses them.
  Connection second;
  Connection first = sig.connect([&](int) {
    calls.push_back("first");
    first.disconnect();   // itself
    second.disconnect();  // and a later one
  });
  second = sig.connect([&](int) { calls.push_back("second"); });
  sig.connect([&](int v) { calls.push_back("third " + std::to_string(v)); });
  sig.emit(7);
  // A handler disconnected mid-emit is not called even in that same emit, and the ones after it
  // still are.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third 7"}));
  calls.clear();
  sig.emit(8);
  EXPECT_EQ(calls, (std::vector<std::string>{"third 8"}));

  Node* owner = tree.get_root()->add_child(std::make_unique<Node>("Owner"));
  int owned_calls = 0;
  // Tied to the owner's lifetime: the emit after the owner is freed must not reach this handler.
  sig.connect(owner, [&](int) { ++owned_calls; });
  sig.emit(1);
  owner->queue_free();
  tree.step(0.0);
  sig.emit(2);
  EXPECT_EQ(owned_calls, 1);

  // A handler connecting another during emit does not see it called this time.
  Signal<> s2;
  int late = 0;
  s2.connect([&] { s2.connect([&] { ++late; }); });
  s2.emit();
  EXPECT_EQ(late, 0);
  s2.emit();
  // The second emit calls the handler added by the first and adds yet another, which stays silent,
  // so the count is 1.
  EXPECT_EQ(late, 1);
}

Task<int> answer_after(SceneTree* tree, double seconds) {
  co_await tree->create_timer(seconds)->timeout;
  co_return 42;
}

TEST(Tasks, AwaitTimersSignalsAndNestedTasks) {
  SceneTree tree;
  Node* n = tree.get_root()->add_child(std::make_unique<Node>("N"));
  Signal<std::string, int> sig;
  std::vector<std::string> log;
  // The lambda captures nothing and takes pointers as parameters. Parameters are copied into the
  // coroutine frame, whereas captures live in the lambda object, a temporary that is gone when the
  // task resumes.
  n->run([](SceneTree* t, Signal<std::string, int>* s, std::vector<std::string>* out) -> Task<> {
    int v = co_await answer_after(t, 0.5);
    out->push_back("timer " + std::to_string(v));
    // A signal with several arguments yields them together, ready to unpack.
    auto [text, number] = co_await *s;
    out->push_back(text + std::to_string(number));
  }(&tree, &sig, &log));
  // 29 frames are 0.483 s, short of the 0.5 s wait. Two more follow, leaving a spare frame for
  // rounding in the summed deltas.
  for (int i = 0; i < 29; ++i) tree.step(1.0 / 60.0);
  EXPECT_TRUE(log.empty());
  tree.step(1.0 / 60.0);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(log, std::vector<std::string>{"timer 42"});
  sig.emit("got ", 5);
  // No step is run in between: the emit itself resumes the task, which then finishes.
  EXPECT_EQ(log.back(), "got 5");
  EXPECT_EQ(n->running_task_count(), 0u);
}

TEST(Tasks, CancelledWhenNodeLeavesTree) {
  SceneTree tree;
  Node* n = tree.get_root()->add_child(std::make_unique<Node>("N"));
  Signal<> sig;
  bool resumed = false;
  n->run([](Signal<>* s, bool* flag) -> Task<> {
    co_await *s;
    *flag = true;
  }(&sig, &resumed));
  // run() has already executed the body up to its first await, which shows as one connection on
  // the signal.
  EXPECT_EQ(sig.connection_count(), 1u);
  n->queue_free();
  tree.step(0.0);
  EXPECT_EQ(sig.connection_count(), 0u);  // the awaiter went with the task
  sig.emit();
  EXPECT_FALSE(resumed);
}

TEST(Timers, SceneTimerAndTimerNode) {
  SceneTree tree;
  int fired = 0;
  tree.create_timer(1.0)->timeout.connect([&] { ++fired; });
  auto* t = tree.get_root()->add_child(std::make_unique<Timer>("T"));
  t->wait_time = 0.25;
  int ticks = 0;
  t->timeout.connect([&] { ++ticks; });
  t->start();
  // 59 frames are 0.983 s: the repeating timer has fired at 0.25, 0.5 and 0.75 s. The 60th frame
  // completes both its fourth period and the one-second timer.
  for (int i = 0; i < 59; ++i) tree.step(1.0 / 60.0);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(ticks, 3);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(ticks, 4);
  t->one_shot = true;
  t->start();
  for (int i = 0; i < 60; ++i) tree.step(1.0 / 60.0);
  // Another full second adds a single tick, since a one-shot timer stops after firing.
  EXPECT_EQ(ticks, 5);
  EXPECT_TRUE(t->is_stopped());
}

TEST(Tweens, SequenceParallelIntervalCallbackAndEase) {
  SceneTree tree;
  Node* owner = tree.get_root()->add_child(std::make_unique<Node>("Owner"));
  float a = 0.0f, b = 0.0f;
  std::vector<double> callbacks;
  auto tw = owner->create_tween();
  tw->tween_field(&a, 1.0f, 1.0);
  // parallel() joins this to the step before it. The interval starts when the longer of the two
  // ends, at 1.0 s, and so the callback is due at 2.0 s: not after 1.99 s, but after 2.01 s.
  tw->parallel().tween_field(&b, 2.0f, 0.5);
  tw->tween_interval(1.0);
  tw->tween_callback([&] { callbacks.push_back(tree.get_time()); });
  bool done = false;
  tw->finished.connect([&] { done = true; });
  tree.step(0.5);
  EXPECT_NEAR(a, 0.5f, 1e-5);
  EXPECT_NEAR(b, 2.0f, 1e-5);
  tree.step(0.5);
  EXPECT_NEAR(a, 1.0f, 1e-5);
  tree.step(0.99);
  EXPECT_TRUE(callbacks.empty());
  tree.step(0.02);
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_TRUE(done);

  // Curves: ease-out runs ahead of linear, ease-in behind; the ends are exact.
  for (auto trans : {Tween::TRANS_SINE, Tween::TRANS_QUAD, Tween::TRANS_CUBIC, Tween::TRANS_EXPO, Tween::TRANS_CIRC}) {
    EXPECT_GT(Tween::interpolate(trans, Tween::EASE_OUT, 0.3), 0.3) << trans;
    EXPECT_LT(Tween::interpolate(trans, Tween::EASE_IN, 0.3), 0.3) << trans;
    EXPECT_NEAR(Tween::interpolate(trans, Tween::EASE_IN_OUT, 1.0), 1.0, 1e-9) << trans;
    EXPECT_NEAR(Tween::interpolate(trans, Tween::EASE_IN_OUT, 0.0), 0.0, 1e-9) << trans;
  }
}

TEST(Tweens, DiesWithItsOwner) {
  SceneTree tree;
  // Shared with the lambda so the value outlives the owner; a write after the owner's death would
  // show as a changed number.
  auto holder = std::make_shared<float>(0.0f);
  Node* owner = tree.get_root()->add_child(std::make_unique<Node>("Owner"));
  auto tw = owner->create_tween();
  tw->tween_method<float>([holder](float v) { *holder = v; }, 0.0f, 1.0f, 1.0);
  tree.step(0.25);
  float seen = *holder;
  owner->queue_free();
  tree.step(0.0);
  tree.step(0.5);
  EXPECT_EQ(*holder, seen);
  EXPECT_FALSE(tw->is_valid());
}

TEST(SceneRegistry, UnknownPathAndChangeScene) {
  SceneTree tree;
  tree.scenes().add("scenes/a", [] { return std::make_unique<Node>("A"); });
  EXPECT_EQ(tree.scenes().instantiate("scenes/missing"), nullptr);
  EXPECT_FALSE(tree.change_scene_to_file("scenes/missing"));
  EXPECT_TRUE(tree.change_scene_to_file("scenes/a"));
  // The current scene is read only after a frame has passed, which gives the change time to take
  // effect.
  tree.step(0.0);
  ASSERT_NE(tree.get_current_scene(), nullptr);
  EXPECT_EQ(tree.get_current_scene()->get_name(), "A");
}

TEST(Random, SeededSequencesRepeat) {
  // Each tree has its own generator, so equal seeds must give equal sequences even when the calls
  // alternate.
  SceneTree t1, t2;
  t1.random().seed(99);
  t2.random().seed(99);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t1.random().randi(), t2.random().randi());
  for (int i = 0; i < 1000; ++i) {
    auto v = t1.random().randi_range(-2, 3);
    EXPECT_GE(v, -2);
    // Both ends of the integer range are allowed results, while randf() must stay below 1.0.
    EXPECT_LE(v, 3);
    double f = t1.random().randf();
    EXPECT_GE(f, 0.0);
    EXPECT_LT(f, 1.0);
  }
}

}  // namespace
