#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/area.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/collision_shape.h"

namespace vz {

namespace {
// An object spanning more cells than this is kept in a list every query checks.
constexpr int MAX_CELLS = 4096;
// A jump longer than this in one tick is a teleport, not a sweep.
constexpr float TELEPORT_DISTANCE = 1000.0f;

// The fractions [t0, t1] of `motion` during which `moving`, carried along it,
// overlaps `fixed`; false when it never does.
bool sweep_window(const Aabb& moving, const glm::vec3& motion, const Aabb& fixed, float& t0, float& t1) {
  t0 = 0.0f;
  t1 = 1.0f;
  for (int k = 0; k < 3; ++k) {
    if (std::abs(motion[k]) < 1e-12f) {
      if (moving.max[k] < fixed.min[k] || moving.min[k] > fixed.max[k]) return false;
      continue;
    }
    float enter = (fixed.min[k] - moving.max[k]) / motion[k];
    float leave = (fixed.max[k] - moving.min[k]) / motion[k];
    if (enter > leave) std::swap(enter, leave);
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

PhysicsWorld::Ball PhysicsWorld::ball_of(const Placed& p) {
  if (p.is_box) return {p.center, glm::length(p.half)};
  return {(p.a + p.b) * 0.5f, glm::length(p.b - p.a) * 0.5f + p.r};
}

PhysicsWorld::PhysicsWorld(SceneTree& tree) : tree_(tree) {
  pre_ = tree_.physics_frame.connect([this](double) { sync(); });
  post_ = tree_.physics_frame_post.connect([this](double) {
    sync();
    update_areas();
  });
}

PhysicsWorld::~PhysicsWorld() {
  pre_.disconnect();
  post_.disconnect();
  for (auto& e : entries_) e.obj->_world_index = -1;
}

void PhysicsWorld::_register(CollisionObject* obj) {
  if (obj->_world_index >= 0) return;
  obj->_world_index = static_cast<int>(entries_.size());
  Entry e;
  e.obj = obj;
  e.area = obj->get_object_type() == CollisionObject::Type::AREA;
  e.holding = e.area;  // until its first update says what it holds
  e.last_origin = obj->get_global_position();
  entries_.push_back(e);
  refresh(entries_.back());
}

void PhysicsWorld::_unregister(CollisionObject* obj) {
  int i = obj->_world_index;
  if (i < 0 || i >= static_cast<int>(entries_.size()) || entries_[i].obj != obj) return;
  remove_from_grid(entries_[i]);
  if (i != static_cast<int>(entries_.size()) - 1) {
    // The last entry takes the freed place: the grid names it by place.
    move_in_grid(entries_.back(), static_cast<uint32_t>(entries_.size() - 1), static_cast<uint32_t>(i));
    entries_[i] = std::move(entries_.back());
    entries_[i].obj->_world_index = i;
  }
  entries_.pop_back();
  obj->_world_index = -1;
  // Nothing keeps seeing an object that left the tree.
  for (auto& e : entries_)
    if (e.area && e.holding) static_cast<Area*>(e.obj)->_forget(obj);
}

void PhysicsWorld::_mark_dirty(CollisionObject* obj) {
  int i = obj->_world_index;
  if (i >= 0 && i < static_cast<int>(entries_.size()) && entries_[i].obj == obj) refresh(entries_[i]);
}

void PhysicsWorld::sync() {
  for (auto& e : entries_) refresh(e);
}

void PhysicsWorld::move_in_grid(const Entry& e, uint32_t from, uint32_t to) {
  if (!e.in_grid) return;
  auto rename = [&](std::vector<uint32_t>& v) { std::replace(v.begin(), v.end(), from, to); };
  if (e.large) {
    rename(large_[e.area]);
    return;
  }
  auto& cells = cells_[e.area];
  for (int x = e.cells.x0; x <= e.cells.x1; ++x)
    for (int z = e.cells.z0; z <= e.cells.z1; ++z)
      if (auto it = cells.find(key(x, z)); it != cells.end()) rename(it->second);
}

void PhysicsWorld::remove_from_grid(Entry& e) {
  if (!e.in_grid) return;
  const uint32_t index = index_of(e);
  auto drop = [&](std::vector<uint32_t>& v) {
    auto it = std::find(v.begin(), v.end(), index);
    if (it != v.end()) {
      *it = v.back();
      v.pop_back();
    }
  };
  if (e.large) {
    drop(large_[e.area]);
  } else {
    auto& cells = cells_[e.area];
    for (int x = e.cells.x0; x <= e.cells.x1; ++x)
      for (int z = e.cells.z0; z <= e.cells.z1; ++z) {
        auto it = cells.find(key(x, z));
        if (it == cells.end()) continue;
        drop(it->second);
        if (it->second.empty()) cells.erase(it);
      }
  }
  e.in_grid = false;
}

namespace {
// Grid cells are ints: a box whose cells a float cannot name as one (not
// finite, or far past any arena) is placed nowhere rather than cast.
bool fits_grid(const Aabb& box, float cell_size) {
  constexpr double LIMIT = 1.0e9;
  for (float v : {box.min.x, box.min.z, box.max.x, box.max.z}) {
    if (!std::isfinite(v)) return false;
    if (std::fabs(static_cast<double>(v) / cell_size) > LIMIT) return false;
  }
  return std::isfinite(box.min.y) && std::isfinite(box.max.y);
}
}  // namespace

PhysicsWorld::Cells PhysicsWorld::cells_of(const Aabb& box) const {
  auto cell = [&](float v) { return static_cast<int>(std::floor(v / cell_size)); };
  return {cell(box.min.x), cell(box.min.z), cell(box.max.x), cell(box.max.z)};
}

void PhysicsWorld::refresh(Entry& e) {
  // Most objects have not moved since the last refresh (it runs before and
  // after every step): then the shapes, box and cells stand.
  const std::vector<CollisionShape*>& list = e.obj->get_shapes();
  bool same = e.sources.size() == list.size() && e.sources_cell == cell_size;
  if (!same) e.sources.assign(list.size(), {nullptr, 0});
  thread_local std::vector<const CollisionShape::Placement*> placements;
  placements.clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const CollisionShape* s = list[i];
    const CollisionShape::Placement* p = s->disabled ? nullptr : &s->placement();
    placements.push_back(p);
    const std::pair<const CollisionShape*, uint64_t> source{s, p ? p->serial : 0};
    if (e.sources[i] != source) {
      e.sources[i] = source;
      same = false;
    }
  }
  if (same) return;
  e.sources_cell = cell_size;
  e.shapes.clear();
  Aabb box;
  for (const CollisionShape::Placement* p : placements) {
    if (!p) continue;
    box = e.shapes.empty() ? p->bounds : box.merged(p->bounds);
    e.shapes.push_back(p->placed);
  }
  if (e.shapes.empty() || !fits_grid(box, cell_size)) {
    // Non-finite placements (a corrupt position) collide with nothing.
    e.shapes.clear();
    remove_from_grid(e);
    return;
  }
  e.box = box;
  const Cells c = cells_of(box);
  bool large = c.count() > MAX_CELLS;
  if (e.in_grid && e.large == large && (large || c == e.cells)) return;
  remove_from_grid(e);
  e.large = large;
  e.cells = c;
  const uint32_t index = index_of(e);
  if (large) {
    large_[e.area].push_back(index);
  } else {
    auto& cells = cells_[e.area];
    for (int x = c.x0; x <= c.x1; ++x)
      for (int z = c.z0; z <= c.z1; ++z) cells[key(x, z)].push_back(index);
  }
  e.in_grid = true;
}

void PhysicsWorld::candidates(const Aabb& box, std::vector<CollisionObject*>& out, bool bodies, bool areas) const {
  ++stamp_;
  auto take = [&](uint32_t index) {
    const Entry& e = entries_[index];
    if (e.stamp == stamp_) return;
    e.stamp = stamp_;
    if (e.box.intersects(box)) out.push_back(e.obj);
  };
  if (!fits_grid(box, cell_size)) return;
  const Cells c = cells_of(box);
  // A query wider than the occupied cells walks those instead; both grids
  // count, so the walk (and the order of what it finds) is the same either
  // way a query asks.
  const bool wide = c.count() > static_cast<int64_t>(cells_[0].size() + cells_[1].size());
  for (int g = 0; g < 2; ++g) {
    if (!(g ? areas : bodies)) continue;
    for (uint32_t i : large_[g]) take(i);
    const auto& cells = cells_[g];
    if (wide) {
      for (auto& [k, v] : cells)
        for (uint32_t i : v) take(i);
      continue;
    }
    for (int x = c.x0; x <= c.x1; ++x)
      for (int z = c.z0; z <= c.z1; ++z) {
        auto it = cells.find(key(x, z));
        if (it == cells.end()) continue;
        for (uint32_t i : it->second) take(i);
      }
  }
}

bool PhysicsWorld::accepts(const CollisionObject* obj, const QueryFilter& filter) const {
  if (!(obj->collision_layer & filter.mask)) return false;
  bool is_area = obj->get_object_type() == CollisionObject::Type::AREA;
  if (is_area ? !filter.areas : !filter.bodies) return false;
  if (is_area && !static_cast<const Area*>(obj)->monitorable) return false;
  return std::find(filter.exclude.begin(), filter.exclude.end(), obj) == filter.exclude.end();
}

std::optional<RayResult> PhysicsWorld::intersect_ray(const glm::vec3& from, const glm::vec3& to,
                                                     const QueryFilter& filter) const {
  glm::vec3 d = to - from;
  float len = glm::length(d);
  if (len < 1e-9f) return std::nullopt;
  glm::vec3 dir = d / len;
  std::vector<CollisionObject*> cand;
  candidates({glm::min(from, to), glm::max(from, to)}, cand, filter.bodies, filter.areas);
  std::optional<RayResult> best;
  for (CollisionObject* o : cand) {
    if (!accepts(o, filter)) continue;
    for (const Placed& p : o->placed_shapes()) {
      auto h = raycast(p, from, dir, best ? best->distance : len);
      if (h && (!best || h->distance < best->distance)) {
        best = RayResult{o, from + dir * h->distance, h->normal, h->distance};
      }
    }
  }
  return best;
}

std::vector<CollisionObject*> PhysicsWorld::intersect_shape(const Shape& shape, const glm::mat4& xform,
                                                            const QueryFilter& filter) const {
  Placed q = Placed::make(shape, xform);
  std::vector<CollisionObject*> cand, out;
  candidates(q.bounds(), cand, filter.bodies, filter.areas);
  for (CollisionObject* o : cand) {
    if (!accepts(o, filter)) continue;
    for (const Placed& p : o->placed_shapes())
      if (overlap(q, p)) {
        out.push_back(o);
        break;
      }
  }
  return out;
}

std::vector<CollisionObject*> PhysicsWorld::intersect_sphere(const glm::vec3& center, float radius,
                                                             const QueryFilter& filter) const {
  glm::mat4 m(1.0f);
  m[3] = glm::vec4(center, 1.0f);
  return intersect_shape(Shape::sphere(radius), m, filter);
}

MotionResult PhysicsWorld::cast_motion(const Shape& shape, const glm::mat4& xform, const glm::vec3& motion,
                                       const QueryFilter& filter) const {
  return cast_motion(std::vector<Placed>{Placed::make(shape, xform)}, motion, filter);
}

MotionResult PhysicsWorld::cast_motion(const std::vector<Placed>& shapes, const glm::vec3& motion,
                                       const QueryFilter& filter) const {
  MotionResult res;
  if (shapes.empty()) return res;
  Aabb box = shapes[0].bounds();
  float thin = shapes[0].thickness();
  for (std::size_t i = 1; i < shapes.size(); ++i) {
    box = box.merged(shapes[i].bounds());
    thin = std::min(thin, shapes[i].thickness());
  }
  std::vector<CollisionObject*>& cand = cand_scratch_;
  cand.clear();
  candidates(box.grown(motion), cand, filter.bodies, filter.areas);
  std::vector<Other>& others = others_;
  std::vector<Placed>& other_shapes = others_shapes_;
  std::vector<Aabb>& shape_boxes = others_boxes_;
  std::vector<Ball>& my_balls = mine_balls_;
  others.clear();
  other_shapes.clear();
  shape_boxes.clear();
  my_balls.clear();
  for (const Placed& s : shapes) my_balls.push_back(ball_of(s));
  // Padded, so a box test never rejects a pair the shape test would accept.
  auto pad = [](Aabb b) {
    const glm::vec3 far = glm::max(glm::abs(b.min), glm::abs(b.max));
    const glm::vec3 p(0.05f + 1e-5f * std::max({far.x, far.y, far.z}));
    b.min -= p;
    b.max += p;
    return b;
  };

  // Whether my shapes moved by `off` (inside the box `at`) meet shapes
  // [begin, end); the first contact goes to `c`.
  auto meets = [&](const glm::vec3& off, const Aabb& at, std::size_t begin, std::size_t end, Contact* c) {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      const Placed m = shapes[i].moved(off);
      for (std::size_t j = begin; j < end; ++j) {
        if (!at.intersects(shape_boxes[j])) continue;
        const Ball ob = ball_of(other_shapes[j]);
        const float reach = my_balls[i].r + ob.r + 0.05f;
        const glm::vec3 d = my_balls[i].c + off - ob.c;
        if (glm::dot(d, d) > reach * reach) continue;  // apart: no exact test needed
        if (overlap(m, other_shapes[j], c)) return true;
      }
    }
    return false;
  };

  // The start: candidates are placed one by one in the order of the grid and
  // tested at once, so a motion blocked from the start (ships packed at a
  // dock) places no more of them than it needs. Shapes already touching only
  // stop a motion that goes deeper; what we start inside and leave cannot
  // block this motion and is dropped.
  for (CollisionObject* o : cand) {
    if (!accepts(o, filter)) continue;
    Other other{o, other_shapes.size(), other_shapes.size(), {}};
    for (const CollisionShape* s : o->get_shapes()) {
      if (s->disabled) continue;
      const CollisionShape::Placement& p = s->placement();
      other.box = other.end == other.begin ? p.bounds : other.box.merged(p.bounds);
      other_shapes.push_back(p.placed);
      shape_boxes.push_back(pad(p.bounds));
      ++other.end;
    }
    if (other.end == other.begin) continue;
    other.box = pad(other.box);
    bool touching = false;
    if (box.intersects(other.box)) {
      for (std::size_t i = 0; i < shapes.size(); ++i)
        for (std::size_t j = other.begin; j < other.end; ++j) {
          if (!box.intersects(shape_boxes[j])) continue;
          const Ball ob = ball_of(other_shapes[j]);
          const float reach = my_balls[i].r + ob.r + 0.05f;
          const glm::vec3 d = my_balls[i].c - ob.c;
          if (glm::dot(d, d) > reach * reach) continue;
          Contact c;
          if (!overlap(shapes[i], other_shapes[j], &c)) continue;
          touching = true;
          if (glm::dot(c.normal, motion) >= 0.0f) continue;
          res.hit = true;
          res.safe_fraction = res.unsafe_fraction = 0.0f;
          res.collider = o;
          res.normal = c.normal;
          res.position = c.point;
          return res;
        }
    }
    if (touching) {
      other_shapes.resize(other.begin);
      shape_boxes.resize(other.begin);
      continue;
    }
    others.push_back(other);
  }
  if (others.empty()) return res;

  float len = glm::length(motion);
  float step = std::max(0.5f * thin, 0.01f);
  int n = std::max(1, static_cast<int>(std::ceil(len / step)));
  n = std::min(n, 100000);
  // Each shape of a candidate is stepped only over the part of the motion
  // where the swept box reaches its box, in the same steps as a sweep over
  // all of them, so the first contact found is the same; the earliest such
  // step wins. A wall of many shapes thus costs only the shapes near the path.
  std::vector<Window>& windows = windows_;
  windows.clear();
  for (std::size_t k = 0; k < others.size(); ++k) {
    for (std::size_t j = others[k].begin; j < others[k].end; ++j) {
      float t0 = 0.0f, t1 = 1.0f;
      if (!sweep_window(box, motion, shape_boxes[j], t0, t1)) continue;
      // A step either side: the per-step box test below has the last word.
      const int first = std::max(1, static_cast<int>(std::floor(t0 * static_cast<float>(n))) - 1);
      const int last = std::min(n, static_cast<int>(std::ceil(t1 * static_cast<float>(n))) + 1);
      if (first <= last) windows.push_back({j, first, last});
    }
  }
  std::sort(windows.begin(), windows.end(), [](const Window& a, const Window& b) { return a.first < b.first; });
  // The gap between the balls holding the shapes bounds how far the motion
  // can go before they may touch: steps inside it are skipped, not tested.
  auto gap_at = [&](std::size_t j, const glm::vec3& off) {
    const Ball o = ball_of(other_shapes[j]);
    float gap = 1e30f;
    for (const Ball& m : my_balls) gap = std::min(gap, glm::length(m.c + off - o.c) - m.r - o.r);
    return gap;
  };
  int first_hit = n + 1;
  for (const Window& w : windows) {
    if (w.first >= first_hit) break;
    const int last = std::min(w.last, first_hit - 1);
    for (int i = w.first; i <= last;) {
      const float t = static_cast<float>(i) / n;
      // Less a margin for rounding, as the boxes are padded.
      const float gap = len > 0.0f ? gap_at(w.shape, motion * t) - 0.05f : 0.0f;
      if (gap > 0.0f) {
        // No step before t + gap / len can touch; the step at the bound is tested.
        const int next = static_cast<int>(std::floor((t + gap / len) * static_cast<float>(n)));
        i = std::max(i + 1, next);
        continue;
      }
      const glm::vec3 off = motion * t;
      bool hit = false;
      if (Aabb at{box.min + off, box.max + off}; at.intersects(shape_boxes[w.shape]))
        for (const Placed& s : shapes)
          if (overlap(s.moved(off), other_shapes[w.shape])) {
            hit = true;
            break;
          }
      if (hit) {
        first_hit = i;
        break;
      }
      ++i;
    }
  }
  if (first_hit > n) return res;
  // Any candidate at fraction t, the first in order giving its contact and collider.
  auto hits_at = [&](float t, Contact* c, CollisionObject** who) {
    const glm::vec3 off = motion * t;
    const Aabb at{box.min + off, box.max + off};
    for (const Other& other : others) {
      if (!at.intersects(other.box)) continue;
      if (meets(off, at, other.begin, other.end, c)) {
        if (who) *who = other.obj;
        return true;
      }
    }
    return false;
  };
  float t = static_cast<float>(first_hit) / n;
  float lo = first_hit > 1 ? static_cast<float>(first_hit - 1) / n : 0.0f, hi = t;
  for (int k = 0; k < 16; ++k) {
    float mid = 0.5f * (lo + hi);
    if (hits_at(mid, nullptr, nullptr))
      hi = mid;
    else
      lo = mid;
  }
  Contact c;
  CollisionObject* who = nullptr;
  hits_at(hi, &c, &who);
  res.hit = true;
  res.safe_fraction = lo;
  res.unsafe_fraction = hi;
  res.collider = who;
  res.normal = c.normal;
  res.position = c.point;
  return res;
}

void PhysicsWorld::index_fast(const std::vector<std::pair<CollisionObject*, Aabb>>& fast) {
  fast_cells_.clear();
  fast_wide_.clear();
  fast_stamps_.assign(fast.size(), 0);
  fast_stamp_ = 0;
  for (uint32_t i = 0; i < fast.size(); ++i) {
    const Cells c = cells_of(fast[i].second);
    if (c.count() > 16) {
      fast_wide_.push_back(i);
      continue;
    }
    for (int x = c.x0; x <= c.x1; ++x)
      for (int z = c.z0; z <= c.z1; ++z) fast_cells_.emplace_back(key(x, z), i);
  }
  std::sort(fast_cells_.begin(), fast_cells_.end());
}

void PhysicsWorld::find_fast(const std::vector<std::pair<CollisionObject*, Aabb>>& fast, const Aabb& box,
                             std::vector<uint32_t>& out) {
  out.clear();
  const Cells c = cells_of(box);
  if (c.count() > static_cast<int64_t>(fast.size())) {
    for (uint32_t i = 0; i < fast.size(); ++i)
      if (fast[i].second.intersects(box)) out.push_back(i);
    return;
  }
  ++fast_stamp_;
  auto take = [&](uint32_t i) {
    if (fast_stamps_[i] == fast_stamp_) return;
    fast_stamps_[i] = fast_stamp_;
    if (fast[i].second.intersects(box)) out.push_back(i);
  };
  for (uint32_t i : fast_wide_) take(i);
  for (int x = c.x0; x <= c.x1; ++x)
    for (int z = c.z0; z <= c.z1; ++z) {
      const int64_t k = key(x, z);
      auto it = std::lower_bound(fast_cells_.begin(), fast_cells_.end(), std::pair<int64_t, uint32_t>{k, 0});
      for (; it != fast_cells_.end() && it->first == k; ++it) take(it->second);
    }
  // In the order of `fast`, as a walk over all of them would give.
  std::sort(out.begin(), out.end());
}

void PhysicsWorld::update_areas() {
  // Nothing moves, joins or leaves until the events at the end, so plain
  // pointers and one look at each position serve until then.
  std::vector<Area*> areas;
  for (auto& e : entries_)
    if (e.area) areas.push_back(static_cast<Area*>(e.obj));
  // Movement since the last update, for sweeps of fast movers.
  std::vector<glm::vec3> origins(entries_.size()), moved(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    origins[i] = entries_[i].obj->get_global_position();
    glm::vec3 d = origins[i] - entries_[i].last_origin;
    moved[i] = glm::length(d) > TELEPORT_DISTANCE ? glm::vec3(0.0f) : d;
  }
  // Each fast mover with the box its last step swept, worked out once, and
  // indexed by cell: a field of shots is many fast movers, each crossing few
  // areas.
  std::vector<std::pair<CollisionObject*, Aabb>> fast;
  for (auto& e : entries_)
    if (e.in_grid && glm::length(moved[e.obj->_world_index]) > 4.0f)
      fast.emplace_back(e.obj, e.box.grown(-moved[e.obj->_world_index]));
  index_fast(fast);
  std::vector<uint32_t> crossing;
  struct Found {
    std::vector<CollisionObject*> bodies, areas;
  };
  std::vector<std::pair<NodeRef<Area>, Found>> results;
  results.reserve(areas.size());
  for (Area* a : areas) {
    Found f;
    Entry& ea = entries_[a->_world_index];
    if (a->monitoring && a->collision_mask) {
      // The grid was refreshed just before: the entries' shapes are current.
      const std::vector<Placed>& mine = ea.shapes;
      if (!mine.empty()) {
        glm::vec3 am = moved[a->_world_index];
        std::vector<CollisionObject*> cand;
        Aabb box = ea.box.grown(-am);
        candidates(box, cand);
        // Fast movers may have crossed the area since the last update.
        // candidates() stamped what it looked at; those it did not take may still be needed here.
        const std::size_t taken = cand.size();
        find_fast(fast, box, crossing);
        for (uint32_t i : crossing) {
          CollisionObject* o = fast[i].first;
          if (std::find(cand.begin(), cand.begin() + taken, o) == cand.begin() + taken) cand.push_back(o);
        }
        for (CollisionObject* o : cand) {
          if (o == a || !(a->collision_mask & o->collision_layer)) continue;
          bool is_area = o->get_object_type() == CollisionObject::Type::AREA;
          if (is_area && !static_cast<Area*>(o)->monitorable) continue;
          const std::vector<Placed>& theirs = entries_[o->_world_index].shapes;
          glm::vec3 rel = am - moved[o->_world_index];
          float thin = 1e30f;
          for (auto& s : mine) thin = std::min(thin, s.thickness());
          for (auto& s : theirs) thin = std::min(thin, s.thickness());
          int n = std::min(64, static_cast<int>(std::ceil(glm::length(rel) / std::max(0.5f * thin, 0.01f))));
          // What is already inside stays only while it still overlaps; the
          // sweep serves to catch what entered.
          bool inside = is_area ? a->overlaps_area(o) : a->overlaps_body(o);
          // A sweep whose balls never come within reach of each other along
          // the path cannot touch: most shots pass each other so.
          if (!inside && n > 0 && !balls_meet(mine, theirs, rel)) continue;
          bool hit = false;
          for (int k = inside ? n : 0; k <= n && !hit; ++k) {
            glm::vec3 back = n > 0 ? -rel * (1.0f - static_cast<float>(k) / n) : glm::vec3(0.0f);
            for (auto& s : mine) {
              Placed m = s.moved(back);
              for (auto& p : theirs)
                if (overlap(m, p)) {
                  hit = true;
                  break;
                }
              if (hit) break;
            }
          }
          if (hit) (is_area ? f.areas : f.bodies).push_back(o);
        }
      }
    }
    // Its lists become exactly these: one holding nothing has nothing to forget.
    ea.holding = !f.bodies.empty() || !f.areas.empty();
    results.emplace_back(NodeRef<Area>(a), std::move(f));
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].last_origin = origins[i];
  // Events last: handlers may move, add or remove objects.
  for (auto& [ref, f] : results) {
    std::vector<NodeRef<CollisionObject>> b(f.bodies.begin(), f.bodies.end()), ar(f.areas.begin(), f.areas.end());
    if (Area* a = ref.get(); a && a->get_world() == this) a->_apply_overlaps(b, ar);
  }
}

bool PhysicsWorld::balls_meet(const std::vector<Placed>& mine, const std::vector<Placed>& theirs,
                              const glm::vec3& rel) {
  const float rel2 = glm::dot(rel, rel);
  for (const Placed& s : mine) {
    const Ball m = ball_of(s);
    // My centre runs from m.c - rel to m.c over the sweep.
    const glm::vec3 start = m.c - rel;
    for (const Placed& p : theirs) {
      const Ball o = ball_of(p);
      const float t = rel2 > 0.0f ? std::clamp(glm::dot(o.c - start, rel) / rel2, 0.0f, 1.0f) : 1.0f;
      const glm::vec3 d = start + rel * t - o.c;
      const float reach = m.r + o.r + 0.05f;
      if (glm::dot(d, d) <= reach * reach) return true;
    }
  }
  return false;
}

}  // namespace vz
