/*
 * Builds shared mesh descriptions. Each factory sets the kind and the fields that go with it,
 * leaves the rest at their defaults, and generates no vertices.
 */
#include "engine/render/mesh.h"

namespace vz {

std::shared_ptr<Mesh> Mesh::box(glm::vec3 size) {
  auto m = std::make_shared<Mesh>();
  m->kind = Kind::BOX;
  m->size = size;
  return m;
}

std::shared_ptr<Mesh> Mesh::sphere(float radius, float height) {
  auto m = std::make_shared<Mesh>();
  m->kind = Kind::SPHERE;
  m->radius = radius;
  // Zero or a negative height, such as the default -1, asks for a ball: radius 0.5 then gives
  // height 1.
  m->height = height > 0.0f ? height : radius * 2.0f;
  return m;
}

std::shared_ptr<Mesh> Mesh::cylinder(float top_radius, float bottom_radius, float height) {
  auto m = std::make_shared<Mesh>();
  m->kind = Kind::CYLINDER;
  m->top_radius = top_radius;
  m->bottom_radius = bottom_radius;
  m->height = height;
  return m;
}

std::shared_ptr<Mesh> Mesh::capsule(float radius, float height) {
  auto m = std::make_shared<Mesh>();
  m->kind = Kind::CAPSULE;
  m->radius = radius;
  m->height = height;
  return m;
}

std::shared_ptr<Mesh> Mesh::prism(glm::vec3 size, float left_to_right) {
  auto m = std::make_shared<Mesh>();
  m->kind = Kind::PRISM;
  m->size = size;
  m->left_to_right = left_to_right;
  return m;
}

std::shared_ptr<Mesh> Mesh::torus(float inner_radius, float outer_radius) {
  auto m = std::make_shared<Mesh>();
  m->kind = Kind::TORUS;
  m->inner_radius = inner_radius;
  m->outer_radius = outer_radius;
  return m;
}

std::shared_ptr<Mesh> Mesh::quad(glm::vec2 size) {
  auto m = std::make_shared<Mesh>();
  m->kind = Kind::QUAD;
  // The z size is set to 0 rather than left at the default 1, so equal quads have equal
  // descriptions.
  m->size = {size.x, size.y, 0.0f};
  return m;
}

std::shared_ptr<Mesh> Mesh::line_strip(std::vector<glm::vec3> points) {
  auto m = std::make_shared<Mesh>();
  m->kind = Kind::LINE_STRIP;
  // `colors` stays empty here; a caller wanting per-vertex colours fills it afterwards.
  m->points = std::move(points);
  return m;
}

}  // namespace vz
