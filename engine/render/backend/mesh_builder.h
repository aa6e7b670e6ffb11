#pragma once
// CPU geometry of a mesh description (positions, normals, UVs, colours).
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/mesh.h"

namespace vz {

struct Vertex {
  glm::vec3 pos;
  glm::vec3 normal;
  glm::vec2 uv;
  glm::vec4 color{1.0f};
};

struct MeshGeometry {
  enum class Primitive { TRIANGLES, LINES, LINE_STRIP } primitive = Primitive::TRIANGLES;
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // empty: draw the vertices in order
};

MeshGeometry build_mesh_geometry(const Mesh& mesh);

}  // namespace vz
