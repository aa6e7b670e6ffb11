#pragma once
// The per-tree physics space: every body and area in the tree, a uniform grid
// over the horizontal plane for cheap queries, ray and shape queries, swept
// motion tests, and the area update that runs at the end of each physics
// tick.
//
// Positions changed outside the physics step are picked up at the start of
// the next tick, or at once by sync().
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/physics/shape.h"

namespace vz {

class CollisionObject;
class CollisionShape;

struct QueryFilter {
  uint32_t mask = 0xFFFFFFFFu;
  bool bodies = true;
  bool areas = false;
  std::vector<const CollisionObject*> exclude;
};

struct RayResult {
  CollisionObject* collider = nullptr;
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
};

struct MotionResult {
  bool hit = false;
  float safe_fraction = 1.0f;    // of the motion that is free of contact
  float unsafe_fraction = 1.0f;  // first fraction found in contact
  CollisionObject* collider = nullptr;
  glm::vec3 normal{0.0f};  // from the collider toward the moving shape
  glm::vec3 position{0.0f};
};

class PhysicsWorld : public TreeExtension {
 public:
  explicit PhysicsWorld(SceneTree& tree);
  ~PhysicsWorld() override;

  float cell_size = 64.0f;

  std::optional<RayResult> intersect_ray(const glm::vec3& from, const glm::vec3& to,
                                         const QueryFilter& filter = {}) const;
  std::vector<CollisionObject*> intersect_shape(const Shape& shape, const glm::mat4& xform,
                                                const QueryFilter& filter = {}) const;
  std::vector<CollisionObject*> intersect_sphere(const glm::vec3& center, float radius,
                                                 const QueryFilter& filter = {}) const;
  // Sweeps shapes along `motion` and reports the first contact; steps are no
  // longer than half the thinnest shape, so nothing is jumped over.
  MotionResult cast_motion(const std::vector<Placed>& shapes, const glm::vec3& motion,
                           const QueryFilter& filter = {}) const;
  MotionResult cast_motion(const Shape& shape, const glm::mat4& xform, const glm::vec3& motion,
                           const QueryFilter& filter = {}) const;

  // Refreshes the grid from the objects' current transforms.
  void sync();
  int get_object_count() const { return static_cast<int>(entries_.size()); }

  // Internal: called by collision objects.
  void _register(CollisionObject* obj);
  void _unregister(CollisionObject* obj);
  void _mark_dirty(CollisionObject* obj);

 private:
  // The grid cells a box covers, both ends included.
  struct Cells {
    int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
    int64_t count() const { return static_cast<int64_t>(x1 - x0 + 1) * (z1 - z0 + 1); }
    bool operator==(const Cells&) const = default;
  };
  Cells cells_of(const Aabb& box) const;
  struct Entry {
    // What a grid walk reads of each entry it meets comes first.
    Aabb box;
    mutable uint32_t stamp = 0;
    CollisionObject* obj = nullptr;
    bool in_grid = false;
    bool large = false;
    bool area = false;     // which grid holds it
    bool holding = false;  // an area whose lists may name others
    Cells cells;
    glm::vec3 last_origin{0.0f};  // where the area update last saw it
    std::vector<Placed> shapes;   // as of the last refresh
    // What that refresh was built from: each shape and its placement's
    // serial (0 when disabled), and the grid's cell size.
    std::vector<std::pair<const CollisionShape*, uint64_t>> sources;
    float sources_cell = 0.0f;
  };
  // What a swept motion tests against: the object's shapes in `others_shapes_`
  // (their padded boxes in `others_boxes_`).
  struct Other {
    CollisionObject* obj = nullptr;
    std::size_t begin = 0, end = 0;
    Aabb box;  // slightly padded, so it never rejects a pair the shape test would accept
  };
  // A sphere holding a shape: centre and radius.
  struct Ball {
    glm::vec3 c;
    float r;
  };
  static Ball ball_of(const Placed& p);
  // Steps [first, last] of a sweep in which the swept box reaches one shape.
  struct Window {
    std::size_t shape;
    int first, last;
  };
  void refresh(Entry& e);
  void remove_from_grid(Entry& e);
  // The grid's cells name entries by their place in `entries_`.
  uint32_t index_of(const Entry& e) const { return static_cast<uint32_t>(&e - entries_.data()); }
  void move_in_grid(const Entry& e, uint32_t from, uint32_t to);
  void candidates(const Aabb& box, std::vector<CollisionObject*>& out, bool bodies = true, bool areas = true) const;
  bool accepts(const CollisionObject* obj, const QueryFilter& filter) const;
  void update_areas();
  // The fast movers of an area update, by the cells their swept boxes cover,
  // and those whose boxes meet `box`, in their order.
  void index_fast(const std::vector<std::pair<CollisionObject*, Aabb>>& fast);
  void find_fast(const std::vector<std::pair<CollisionObject*, Aabb>>& fast, const Aabb& box,
                 std::vector<uint32_t>& out);
  // Whether any of my shapes' balls, carried back along -rel to where they
  // are, comes within reach of any of theirs.
  static bool balls_meet(const std::vector<Placed>& mine, const std::vector<Placed>& theirs, const glm::vec3& rel);
  static int64_t key(int x, int z) { return (static_cast<int64_t>(x) << 32) ^ static_cast<uint32_t>(z); }

  SceneTree& tree_;
  std::vector<Entry> entries_;
  // Bodies and areas in grids of their own: a body's motion passes the
  // shots flying around it by without looking at them.
  std::unordered_map<int64_t, std::vector<uint32_t>> cells_[2];
  std::vector<uint32_t> large_[2];
  mutable uint32_t stamp_ = 0;
  // Scratch for cast_motion, kept to avoid allocating per query.
  mutable std::vector<CollisionObject*> cand_scratch_;
  mutable std::vector<Other> others_;
  mutable std::vector<Placed> others_shapes_;
  mutable std::vector<Aabb> others_boxes_;
  mutable std::vector<Ball> mine_balls_;
  mutable std::vector<Window> windows_;
  // Scratch for the area update's fast movers.
  std::vector<std::pair<int64_t, uint32_t>> fast_cells_;
  std::vector<uint32_t> fast_wide_, fast_stamps_;
  uint32_t fast_stamp_ = 0;
  Connection pre_, post_;
};

}  // namespace vz
