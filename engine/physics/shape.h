#pragma once
// Collision shapes and the geometry behind every physics query.
//
// Spheres, boxes and capsules are exact; a cylinder is treated as the capsule
// of the same radius and total height (its rim is rounded), which is close
// enough for the pickups and markers that use it.
#include <optional>

#include <glm/glm.hpp>

namespace vz {

struct Shape {
  enum class Kind { SPHERE, BOX, CAPSULE, CYLINDER };
  Kind kind = Kind::SPHERE;
  float radius = 0.5f;
  float height = 2.0f;          // capsule, cylinder: total height along local y
  glm::vec3 size{1.0f};         // box: full extents

  static Shape sphere(float radius);
  static Shape box(glm::vec3 size);
  static Shape capsule(float radius, float height);
  static Shape cylinder(float radius, float height);
};

// Inline: the broad phase calls these for every pair it looks at.
struct Aabb {
  glm::vec3 min{0.0f}, max{0.0f};
  Aabb grown(const glm::vec3& motion) const { return {glm::min(min, min + motion), glm::max(max, max + motion)}; }
  Aabb merged(const Aabb& o) const { return {glm::min(min, o.min), glm::max(max, o.max)}; }
  bool intersects(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
};

// A shape placed in the world: a capsule (segment a-b, radius; a sphere when
// a == b) or an oriented box.
struct Placed {
  bool is_box = false;
  glm::vec3 a{0.0f}, b{0.0f};
  float r = 0.0f;
  glm::vec3 center{0.0f};
  glm::mat3 axes{1.0f};  // unit columns
  glm::vec3 half{0.0f};

  static Placed make(const Shape& shape, const glm::mat4& xform);
  Placed moved(const glm::vec3& offset) const;
  Aabb bounds() const;
  // Smallest extent, used to size the steps of swept tests.
  float thickness() const;
};

struct Contact {
  glm::vec3 normal{0.0f, 1.0f, 0.0f};  // from the second shape toward the first
  glm::vec3 point{0.0f};
  float depth = 0.0f;
};

// True when the shapes overlap; fills `out` with a contact when given.
bool overlap(const Placed& first, const Placed& second, Contact* out = nullptr);

struct RayHit {
  float distance = 0.0f;
  glm::vec3 normal{0.0f};
};
// `dir` must be unit length.
std::optional<RayHit> raycast(const Placed& shape, const glm::vec3& from, const glm::vec3& dir, float max_distance);

}  // namespace vz
