#pragma once
// The scene graph: named nodes that own their children.
//
// Lifecycle: adding a child to a node inside the tree makes the whole subtree
// enter it (parents before children), then `_ready` runs once per node
// (children before parents). Leaving the tree runs `_exit_tree` (children
// first) and cancels the node's tasks. `queue_free` frees at the end of the
// frame; signal connections owned by a freed node end, and NodeRefs to it
// read null.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node_ref.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/core/unique_function.h"
#include "engine/core/variant.h"

namespace vz {

class SceneTree;
class Tween;
struct InputEvent;

class Node {
  // What every walk of the tree reads comes first, beside the vtable, so a
  // visit touches one cache line.
  std::array<std::uint32_t, 5> walk_counts_{1, 1, 0, 0, 0};  // by WalkKind
  bool process_ = true;
  bool physics_process_ = true;
  bool is_container_ = false;
  bool is_ui_ = false;
  bool takes_input_ = false;
  bool is_3d_ = false;  // set by Node3D: transform walks skip dynamic_cast
  std::uint8_t draw_kind_ = 0;   // a DrawKind
  std::int32_t walk_slot_ = -1;  // in the innermost list of this thread that holds it
  SceneTree* tree_ = nullptr;
  Node* parent_ = nullptr;  // read by every transform walk up the tree
  std::vector<std::uint8_t> child_walks_;  // per child, bit k: walk_count(k) != 0
  std::vector<std::unique_ptr<Node>> children_;

 public:
  explicit Node(std::string name = "Node");
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& get_name() const { return name_; }
  void set_name(std::string name);

  // Tree structure.
  Node* get_parent() const { return parent_; }
  Node* add_child(std::unique_ptr<Node> child);
  template <class T>
  T* add_child(std::unique_ptr<T> child) {
    T* p = child.get();
    add_child(std::unique_ptr<Node>(std::move(child)));
    return p;
  }
  // Adds several children so that all of them are in place before any of
  // them enters the tree (services that look each other up at start-up).
  void add_children(std::vector<std::unique_ptr<Node>> children);
  // Detaches a child (it leaves the tree) and hands ownership back.
  std::unique_ptr<Node> remove_child(Node* child);
  void move_child(Node* child, int index);
  int get_child_count() const { return static_cast<int>(children_.size()); }
  Node* get_child(int index) const {
    const int n = get_child_count();
    if (index < 0) index += n;
    return index < 0 || index >= n ? nullptr : children_[static_cast<std::size_t>(index)].get();
  }
  std::vector<Node*> get_children() const;
  int get_index() const;
  // Frees every child at once (they leave the tree first).
  void free_children();

  // "A/B", "../C", "/root/Server".
  Node* get_node(std::string_view path) const;
  bool has_node(std::string_view path) const { return get_node(path) != nullptr; }
  template <class T>
  T* get_node_as(std::string_view path) const {
    return dynamic_cast<T*>(get_node(path));
  }
  // A child by name; with `recursive`, the first match anywhere below.
  Node* find_child(std::string_view name, bool recursive = false) const;
  template <class T>
  T* find_child_as(std::string_view name, bool recursive = false) const {
    return dynamic_cast<T*>(find_child(name, recursive));
  }
  std::string get_path() const;
  bool is_ancestor_of(const Node* other) const;

  bool is_inside_tree() const { return tree_ != nullptr; }
  SceneTree* get_tree() const { return tree_; }
  bool is_node_ready() const { return ready_done_; }

  // Groups.
  void add_to_group(const std::string& group);
  void remove_from_group(const std::string& group);
  bool is_in_group(std::string_view group) const;
  const std::vector<std::string>& get_groups() const { return groups_; }

  // Metadata.
  void set_meta(const std::string& key, const Variant& value);
  Variant get_meta(const std::string& key) const;  // null when absent
  Variant get_meta(const std::string& key, const Variant& fallback) const;
  bool has_meta(const std::string& key) const;
  void remove_meta(const std::string& key);

  // Processing switches (both on by default).
  void set_process(bool on) { set_walked(WALK_PROCESS, process_, on); }
  // For nodes that only hold data: the tree's walks then pass them by.
  void set_data_only() {
    set_process(false);
    set_physics_process(false);
  }
  bool is_container() const { return is_container_; }
  void set_physics_process(bool on) { set_walked(WALK_PHYSICS, physics_process_, on); }
  bool is_processing() const { return process_; }
  bool is_physics_processing() const { return physics_process_; }

  // How many nodes of this subtree, itself included, process, process
  // physics, lay out their children, belong to the interface (controls and
  // sub-viewports), or take input events: the tree's walks step over
  // subtrees with none (a crowded world is mostly meshes, lights and shapes).
  enum WalkKind { WALK_PROCESS, WALK_PHYSICS, WALK_LAYOUT, WALK_UI, WALK_INPUT, WALK_KINDS };
  static_assert(WALK_KINDS == 5, "walk_counts_ holds one count per kind");
  std::uint32_t walk_count(WalkKind kind) const { return walk_counts_[kind]; }
  // Whether child `i` has a nonzero count of that kind, kept beside the
  // child list so a walk skips children without touching them.
  bool child_walked(int i, WalkKind kind) const {
    return (child_walks_[static_cast<std::size_t>(i)] >> kind) & 1u;
  }

  // What the renderer draws a node as, set by the engine's drawable nodes:
  // its walk of a crowded world needs no casts.
  enum class DrawKind : std::uint8_t {
    NONE,
    MESH,
    PARTICLES,
    OMNI_LIGHT,
    DIRECTIONAL_LIGHT,
    CAMERA,
    ENVIRONMENT,
    SUB_VIEWPORT
  };
  DrawKind get_draw_kind() const { return static_cast<DrawKind>(draw_kind_); }
  bool is_3d() const { return is_3d_; }

  // The nodes one walk of the tree runs, gathered before any of them runs.
  // A node freed while the walk runs clears its own slot, so the entries need
  // no weak handles (a crowded world runs thousands a frame).
  class WalkList {
   public:
    explicit WalkList(std::size_t expected = 0);
    ~WalkList();
    WalkList(const WalkList&) = delete;
    WalkList& operator=(const WalkList&) = delete;
    void add(Node* n);
    std::size_t size() const { return nodes_.size(); }
    Node* operator[](std::size_t i) const { return nodes_[i]; }

   private:
    friend class Node;
    std::vector<Node*> nodes_;
    WalkList* outer_;
  };

  // Frees this node at the end of the frame: until then it stays valid, so a
  // caller never needs to check whether a call freed its object. Outside a
  // tree the free waits for the end of the next frame of any tree on this
  // thread (or free_queued_orphans()).
  void queue_free();
  bool is_queued_for_deletion() const { return queued_free_; }
  // Frees the nodes queued outside any tree; returns how many went.
  static int free_queued_orphans();
  // Runs `fn` at the end of the frame, unless this node is freed first.
  // Outside a tree nothing runs.
  void call_deferred(UniqueFunction<void()> fn);

  // Runs a coroutine owned by this node; it is cancelled when the node leaves
  // the tree or is freed.
  void run(Task<> task);
  std::size_t running_task_count() const;

  // A property tween bound to this node (it dies with the node).
  std::shared_ptr<Tween> create_tween();

  template <class T = Node>
  NodeRef<T> ref();

  const std::shared_ptr<void>& life_token() const { return life_; }

  Signal<> tree_entered;
  Signal<> tree_exiting;
  Signal<> ready;
  Signal<> renamed;

  // Called by the tree; public so engine facilities can drive them.
  void _propagate_process(double delta);
  void _propagate_physics_process(double delta);

  // Input hooks: `_input` sees every event first (topmost node first);
  // `_unhandled_input` sees what nobody marked handled. Only nodes that
  // asked with `set_process_input` are called: a mouse moving over a fight
  // would otherwise visit every mesh and shape in it.
  virtual void _input(InputEvent& /*event*/) {}
  virtual void _unhandled_input(InputEvent& /*event*/) {}
  void set_process_input(bool on) { set_walked(WALK_INPUT, takes_input_, on); }
  bool is_processing_input() const { return takes_input_; }

  // Application events, sent to every node in the tree.
  enum Notification { NOTIFICATION_WM_CLOSE_REQUEST = 1006, NOTIFICATION_APPLICATION_PAUSED = 1015,
                      NOTIFICATION_APPLICATION_RESUMED = 1014 };
  virtual void _notification(int /*what*/) {}

  // Lifecycle hooks, overridden by game classes.
  virtual void _enter_tree() {}
  virtual void _ready() {}
  virtual void _process(double /*delta*/) {}
  virtual void _physics_process(double /*delta*/) {}
  virtual void _exit_tree() {}

 private:
  friend class SceneTree;
  friend class Node3D;
  void propagate_enter(SceneTree* tree);
  void propagate_ready();
  void propagate_exit();
  void cancel_tasks();
  // Sibling names: a child by name, kept in an index once there are many.
  Node* direct_child(std::string_view name) const;
  void index_added(Node* child);
  void index_removed(Node* child);
  void index_renamed(Node* child, const std::string& old_name);

  std::string name_;
  struct NameIndex;
  std::unique_ptr<NameIndex> names_;
  std::vector<std::string> groups_;
  struct Meta;
  std::unique_ptr<Meta> meta_;
  std::vector<Task<>> tasks_;
  std::shared_ptr<void> life_;
  bool ready_done_ = false;
  bool queued_free_ = false;
  void set_walked(WalkKind kind, bool& flag, bool on);
  void add_walk_counts(const std::array<std::uint32_t, WALK_KINDS>& counts, bool add);
  std::uint8_t walk_bits() const;
  void walk_counts_changed(std::uint8_t before);

 protected:
  // For the UI's Container: the layout walk looks for these.
  void mark_container() { set_walked(WALK_LAYOUT, is_container_, true); }
  // For controls and sub-viewports: the interface's walks look for these.
  void mark_ui() { set_walked(WALK_UI, is_ui_, true); }
  void set_draw_kind(DrawKind kind) { draw_kind_ = static_cast<std::uint8_t>(kind); }
};

template <class T>
NodeRef<T> Node::ref() {
  return NodeRef<T>(dynamic_cast<T*>(this));
}

}  // namespace vz
