#include "engine/core/node.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"

namespace vz {

namespace detail {
const std::shared_ptr<void>& node_life(const Node* n) { return n->life_token(); }
}  // namespace detail

namespace {
// Nodes queued for freeing while outside any tree.
std::vector<NodeRef<Node>>& orphan_frees() {
  thread_local std::vector<NodeRef<Node>> queue;
  return queue;
}
}  // namespace

struct Node::Meta {
  std::map<std::string, Variant> values;
};

namespace {
// Below this many children a linear search beats keeping an index.
constexpr std::size_t INDEX_FROM = 16;

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
}  // namespace

struct Node::NameIndex {
  std::unordered_map<std::string, std::vector<Node*>, NameHash, std::equal_to<>> by_name;
  // For a base name, every suffix from 2 up to (not including) this one is in
  // use, so the search for a free one starts there.
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> next_suffix;

  void add(Node* n) { by_name[n->name_].push_back(n); }
  void remove(Node* n, const std::string& name) {
    auto it = by_name.find(name);
    if (it != by_name.end()) {
      std::erase(it->second, n);
      if (it->second.empty()) by_name.erase(it);
    }
    // A freed "<base><k>" is again the lowest free suffix for that base.
    for (std::size_t cut = name.size(); cut > 0 && name[cut - 1] >= '0' && name[cut - 1] <= '9'; --cut) {
      std::string_view digits = std::string_view(name).substr(cut - 1);
      if (digits.front() == '0' || digits.size() > 9) continue;
      int k = 0;
      std::from_chars(digits.data(), digits.data() + digits.size(), k);
      auto h = next_suffix.find(std::string_view(name).substr(0, cut - 1));
      if (h != next_suffix.end() && k >= 2 && k < h->second) h->second = k;
    }
  }
};

Node::Node(std::string name) : name_(std::move(name)), life_(std::make_shared<char>(0)) {}

namespace {
// Walks running on this thread, innermost first (a walk of one tree may
// step another).
thread_local Node::WalkList* innermost_walk = nullptr;
}  // namespace

Node::WalkList::WalkList(std::size_t expected) : outer_(innermost_walk) {
  nodes_.reserve(expected);
  innermost_walk = this;
}

Node::WalkList::~WalkList() {
  for (Node* n : nodes_)
    if (n) n->walk_slot_ = -1;
  innermost_walk = outer_;
}

void Node::WalkList::add(Node* n) {
  if (n->walk_slot_ >= 0) return;  // in a list of an outer walk still running
  n->walk_slot_ = static_cast<std::int32_t>(nodes_.size());
  nodes_.push_back(n);
}

Node::~Node() {
  if (walk_slot_ >= 0)
    for (WalkList* w = innermost_walk; w; w = w->outer_) {
      auto slot = static_cast<std::size_t>(walk_slot_);
      if (slot < w->nodes_.size() && w->nodes_[slot] == this) {
        w->nodes_[slot] = nullptr;
        break;
      }
    }
  // Weak handles and owned connections end before anything else goes.
  life_.reset();
  tasks_.clear();
  for (auto& c : children_) c->parent_ = nullptr;
  children_.clear();
  child_walks_.clear();
}

void Node::set_name(std::string name) {
  if (name == name_) return;
  std::string old = std::exchange(name_, std::move(name));
  if (parent_) parent_->index_renamed(this, old);
  renamed.emit();
}

Node* Node::direct_child(std::string_view name) const {
  if (names_) {
    auto it = names_->by_name.find(name);
    if (it == names_->by_name.end()) return nullptr;
    if (it->second.size() == 1) return it->second.front();
    // Same-named siblings (renamed into a clash): the first in order wins.
  }
  for (auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

void Node::index_added(Node* child) {
  if (names_) {
    names_->add(child);
  } else if (children_.size() >= INDEX_FROM) {
    names_ = std::make_unique<NameIndex>();
    for (auto& c : children_) names_->add(c.get());
  }
}

void Node::index_removed(Node* child) {
  if (names_) names_->remove(child, child->name_);
}

void Node::index_renamed(Node* child, const std::string& old_name) {
  if (!names_) return;
  names_->remove(child, old_name);
  names_->add(child);
}

Node* Node::add_child(std::unique_ptr<Node> child) {
  if (!child) return nullptr;
  Node* c = child.get();
  if (c->parent_) {
    // Already has a parent: refuse rather than double-own.
    return nullptr;
  }
  // Keep sibling names unique so paths stay unambiguous: the lowest free
  // suffix from 2 up.
  if (direct_child(c->name_)) {
    std::string base = c->name_;
    int first = 2;
    if (names_) {
      auto h = names_->next_suffix.find(base);
      if (h != names_->next_suffix.end()) first = h->second;
    }
    for (int i = first;; ++i) {
      std::string candidate = base + std::to_string(i);
      if (!direct_child(candidate)) {
        c->name_ = std::move(candidate);
        if (names_) names_->next_suffix[base] = i + 1;
        break;
      }
    }
  }
  c->parent_ = this;
  add_walk_counts(c->walk_counts_, true);
  children_.push_back(std::move(child));
  child_walks_.push_back(c->walk_bits());
  index_added(c);
  if (tree_) {
    c->propagate_enter(tree_);
    c->propagate_ready();
  }
  return c;
}

void Node::add_children(std::vector<std::unique_ptr<Node>> children) {
  std::vector<Node*> added;
  for (auto& c : children) {
    if (!c || c->parent_) continue;
    c->parent_ = this;
    add_walk_counts(c->walk_counts_, true);
    added.push_back(c.get());
    child_walks_.push_back(c->walk_bits());
    children_.push_back(std::move(c));
    index_added(added.back());
  }
  if (!tree_) return;
  for (Node* c : added)
    if (!c->tree_) c->propagate_enter(tree_);
  for (Node* c : added) c->propagate_ready();
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& p) { return p.get() == child; });
  if (it == children_.end()) return nullptr;
  if (child->tree_) child->propagate_exit();
  // The exit hooks may have reordered the children: look again.
  it = std::find_if(children_.begin(), children_.end(), [&](const auto& p) { return p.get() == child; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<Node> owned = std::move(*it);
  child_walks_.erase(child_walks_.begin() + (it - children_.begin()));
  children_.erase(it);
  index_removed(owned.get());
  add_walk_counts(owned->walk_counts_, false);
  owned->parent_ = nullptr;
  return owned;
}

void Node::move_child(Node* child, int index) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& p) { return p.get() == child; });
  if (it == children_.end()) return;
  auto owned = std::move(*it);
  const std::uint8_t bits = child_walks_[static_cast<std::size_t>(it - children_.begin())];
  child_walks_.erase(child_walks_.begin() + (it - children_.begin()));
  children_.erase(it);
  int n = static_cast<int>(children_.size());
  if (index < 0) index = n + 1 + index;
  index = std::clamp(index, 0, n);
  children_.insert(children_.begin() + index, std::move(owned));
  child_walks_.insert(child_walks_.begin() + index, bits);
}


std::vector<Node*> Node::get_children() const {
  std::vector<Node*> out;
  out.reserve(children_.size());
  for (auto& c : children_) out.push_back(c.get());
  return out;
}

int Node::get_index() const {
  if (!parent_) return -1;
  for (std::size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  return -1;
}

void Node::free_children() {
  while (!children_.empty()) {
    auto owned = remove_child(children_.back().get());
    owned.reset();
  }
}

Node* Node::get_node(std::string_view path) const {
  const Node* cur = this;
  if (path.empty()) return nullptr;
  if (path.front() == '/') {
    while (cur->parent_) cur = cur->parent_;
    path.remove_prefix(1);
    // The first element names the root itself.
    auto slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    if (first != cur->name_) return nullptr;
    if (slash == std::string_view::npos) return const_cast<Node*>(cur);
    path.remove_prefix(slash + 1);
  }
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (part == "..") {
      cur = cur->parent_;
    } else if (part != "." && !part.empty()) {
      cur = cur->direct_child(part);
    }
    if (!cur) return nullptr;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Node*>(cur);
}

Node* Node::find_child(std::string_view name, bool recursive) const {
  if (Node* c = direct_child(name)) return c;
  if (recursive)
    for (auto& c : children_)
      if (Node* n = c->find_child(name, true)) return n;
  return nullptr;
}

std::string Node::get_path() const {
  if (!parent_) return "/" + name_;
  return parent_->get_path() + "/" + name_;
}

bool Node::is_ancestor_of(const Node* other) const {
  for (const Node* p = other ? other->parent_ : nullptr; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

void Node::add_to_group(const std::string& group) {
  if (is_in_group(group)) return;
  groups_.push_back(group);
  if (tree_) tree_->_register_group(this, group);
}

void Node::remove_from_group(const std::string& group) {
  auto it = std::find(groups_.begin(), groups_.end(), group);
  if (it == groups_.end()) return;
  groups_.erase(it);
  if (tree_) tree_->_unregister_group(this, group);
}

bool Node::is_in_group(std::string_view group) const {
  return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

void Node::set_meta(const std::string& key, const Variant& value) {
  if (!meta_) meta_ = std::make_unique<Meta>();
  meta_->values[key] = value;
}

Variant Node::get_meta(const std::string& key) const { return get_meta(key, Variant()); }

Variant Node::get_meta(const std::string& key, const Variant& fallback) const {
  if (!meta_) return fallback;
  auto it = meta_->values.find(key);
  return it == meta_->values.end() ? fallback : it->second;
}

bool Node::has_meta(const std::string& key) const { return meta_ && meta_->values.count(key) > 0; }

void Node::remove_meta(const std::string& key) {
  if (meta_) meta_->values.erase(key);
}

void Node::queue_free() {
  if (queued_free_) return;
  queued_free_ = true;
  if (tree_)
    tree_->_queue_free(this);
  else
    orphan_frees().emplace_back(this);
}

int Node::free_queued_orphans() {
  int freed = 0;
  // Freeing may queue more (exit hooks): drain until nothing is left.
  while (!orphan_frees().empty()) {
    auto batch = std::move(orphan_frees());
    orphan_frees().clear();
    for (auto& r : batch) {
      Node* n = r.get();
      if (!n) continue;
      // It may have entered a tree since: then that tree frees it.
      if (n->tree_) {
        n->tree_->_queue_free(n);
      } else if (Node* p = n->parent_) {
        p->remove_child(n).reset();
        ++freed;
      } else {
        // A root of its own is owned by whoever holds it: nothing to free it
        // from, so the mark goes and a later queue_free counts again.
        n->queued_free_ = false;
      }
    }
  }
  return freed;
}

void Node::call_deferred(UniqueFunction<void()> fn) {
  if (tree_) tree_->_call_deferred(this, std::move(fn));
}

void Node::run(Task<> task) {
  std::erase_if(tasks_, [](const Task<>& t) { return t.done(); });
  tasks_.push_back(std::move(task));
  // Start after storing: the task may finish (or suspend) right away.
  Task<>& t = tasks_.back();
  auto life = std::weak_ptr<void>(life_);
  t.start();
  if (life.expired()) return;
  std::erase_if(tasks_, [](const Task<>& x) { return x.done(); });
}

std::size_t Node::running_task_count() const {
  std::size_t n = 0;
  for (auto& t : tasks_) n += t.done() ? 0 : 1;
  return n;
}

void Node::cancel_tasks() {
  // Move out first: destroying a frame may run code that touches this node.
  auto tasks = std::move(tasks_);
  tasks_.clear();
  tasks.clear();
}

std::shared_ptr<Tween> Node::create_tween() {
  if (!tree_) return std::make_shared<Tween>(std::weak_ptr<void>(life_), true);
  return tree_->create_tween(this);
}

void Node::propagate_enter(SceneTree* tree) {
  tree_ = tree;
  // A plain Node or Node3D has nothing to run (a crowded world holds
  // thousands of pivots and groups): the walks need not call it.
  if (!ready_done_ && (typeid(*this) == typeid(Node) || typeid(*this) == typeid(Node3D))) set_data_only();
  for (auto& g : groups_) tree_->_register_group(this, g);
  _enter_tree();
  tree_entered.emit();
  // Children may be added during the hooks; iterate by index.
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (!children_[i]->tree_) children_[i]->propagate_enter(tree);
}

void Node::propagate_ready() {
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->propagate_ready();
  if (!ready_done_ && tree_) {
    ready_done_ = true;
    _ready();
    ready.emit();
  }
}

void Node::propagate_exit() {
  for (std::size_t i = children_.size(); i-- > 0;)
    if (i < children_.size() && children_[i]->tree_) children_[i]->propagate_exit();
  tree_exiting.emit();
  _exit_tree();
  cancel_tasks();
  if (tree_) {
    for (auto& g : groups_) tree_->_unregister_group(this, g);
    if (tree_->get_current_scene() == this) tree_->set_current_scene(nullptr);
  }
  tree_ = nullptr;
}

std::uint8_t Node::walk_bits() const {
  std::uint8_t bits = 0;
  for (int k = 0; k < WALK_KINDS; ++k)
    if (walk_counts_[k]) bits |= static_cast<std::uint8_t>(1u << k);
  return bits;
}

// A count that reached or left zero changes this node's bits in its parent.
void Node::walk_counts_changed(std::uint8_t before) {
  const std::uint8_t now = walk_bits();
  if (now == before || !parent_) return;
  auto& siblings = parent_->children_;
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) {
      parent_->child_walks_[i] = now;
      return;
    }
}

void Node::set_walked(WalkKind kind, bool& flag, bool on) {
  if (flag == on) return;
  flag = on;
  for (Node* n = this; n; n = n->parent_) {
    const std::uint8_t before = n->walk_bits();
    n->walk_counts_[kind] += on ? 1u : ~0u;
    n->walk_counts_changed(before);
  }
}

void Node::add_walk_counts(const std::array<std::uint32_t, WALK_KINDS>& counts, bool add) {
  for (Node* n = this; n; n = n->parent_) {
    const std::uint8_t before = n->walk_bits();
    for (int k = 0; k < WALK_KINDS; ++k) n->walk_counts_[k] += add ? counts[k] : 0u - counts[k];
    n->walk_counts_changed(before);
  }
}

void Node::_propagate_process(double delta) {
  if (process_) _process(delta);
}

void Node::_propagate_physics_process(double delta) {
  if (physics_process_) _physics_process(delta);
}

}  // namespace vz
