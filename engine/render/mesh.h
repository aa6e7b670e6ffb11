#pragma once
// Mesh descriptions. Primitive meshes are described by their parameters; the
// renderer generates the geometry once per distinct description and shares it.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

namespace vz {

struct Mesh;

// One primitive placed inside a merged mesh; `tint` multiplies its vertex
// colours (a material may read them, e.g. to give parts their own colour).
struct MeshPart {
  std::shared_ptr<const Mesh> mesh;
  glm::mat4 transform{1.0f};
  glm::vec4 tint{1.0f};
};

struct Mesh {
  enum class Kind { BOX, SPHERE, CYLINDER, CAPSULE, PRISM, TORUS, QUAD, LINE_STRIP, LINES, TRIANGLES, MERGED };
  Kind kind = Kind::BOX;
  glm::vec3 size{1.0f};        // box, prism (x, y, z); quad (x, y)
  float radius = 0.5f;         // sphere, capsule
  float height = 1.0f;         // sphere (2 * radius for a ball), cylinder, capsule
  float top_radius = 0.5f;     // cylinder (0 gives a cone)
  float bottom_radius = 0.5f;  // cylinder
  float inner_radius = 0.5f;   // torus
  float outer_radius = 1.0f;   // torus
  float left_to_right = 0.5f;  // prism apex position
  int radial_segments = 32;
  int rings = 16;
  // LINE_STRIP / LINES / TRIANGLES: vertices (and optional per-vertex colours).
  std::vector<glm::vec3> points;
  std::vector<glm::vec4> colors;
  // MERGED: primitives drawn as one mesh; never changed once built, and
  // told apart by `merged_id` (see MeshMerger).
  std::vector<MeshPart> parts;
  uint64_t merged_id = 0;

  static std::shared_ptr<Mesh> box(glm::vec3 size);
  static std::shared_ptr<Mesh> sphere(float radius, float height = -1.0f);
  static std::shared_ptr<Mesh> cylinder(float top_radius, float bottom_radius, float height);
  static std::shared_ptr<Mesh> capsule(float radius, float height);
  static std::shared_ptr<Mesh> prism(glm::vec3 size, float left_to_right = 0.5f);
  static std::shared_ptr<Mesh> torus(float inner_radius, float outer_radius);
  static std::shared_ptr<Mesh> quad(glm::vec2 size);
  static std::shared_ptr<Mesh> line_strip(std::vector<glm::vec3> points);
};

}  // namespace vz
