/*
 * Turns a mesh description into vertices and indices on the CPU. build_mesh_geometry() switches on
 * the kind and mostly calls helpers that append to one MeshGeometry, each offsetting its indices
 * by the vertices already there, so pieces can be added in sequence. With positive sizes, the
 * solid kinds wind their faces counter-clockwise as seen from outside. Line and raw triangle kinds
 * leave the index list empty, and their vertices count in order.
 */
#include "engine/render/backend/mesh_builder.h"

#include <algorithm>
#include <cmath>

namespace vz {

namespace {
constexpr float PI = 3.14159265358979f;

// Corners run counter-clockwise as seen from the side n points to, starting at the bottom left; v
// is 0 along the top edge.
void add_quad(MeshGeometry& g, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n) {
  auto base = static_cast<uint32_t>(g.vertices.size());
  g.vertices.push_back({a, n, {0, 1}});
  g.vertices.push_back({b, n, {1, 1}});
  g.vertices.push_back({c, n, {1, 0}});
  g.vertices.push_back({d, n, {0, 0}});
  g.indices.insert(g.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void add_tri(MeshGeometry& g, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
  glm::vec3 n = glm::cross(b - a, c - a);
  // A triangle with no area has no normal, and normalising a zero vector would give NaN.
  n = glm::length(n) > 0.0f ? glm::normalize(n) : glm::vec3(0, 1, 0);
  auto base = static_cast<uint32_t>(g.vertices.size());
  g.vertices.push_back({a, n, {0, 1}});
  g.vertices.push_back({b, n, {1, 1}});
  g.vertices.push_back({c, n, {0.5f, 0}});
  g.indices.insert(g.indices.end(), {base, base + 1, base + 2});
}

// Appends a part's triangles, moved by its transform, to a merged mesh.
void append_part(MeshGeometry& g, const MeshGeometry& part, const glm::mat4& t, const glm::vec4& tint) {
  if (part.primitive != MeshGeometry::Primitive::TRIANGLES) return;
  // Normals need the inverse transpose, or uneven scale would tilt them off the surface: under a
  // scale of 2 in x, (1, 1, 0) becomes (0.5, 1, 0) before normalising.
  const glm::mat3 nt = glm::transpose(glm::inverse(glm::mat3(t)));
  const auto base = static_cast<uint32_t>(g.vertices.size());
  for (Vertex v : part.vertices) {
    v.pos = glm::vec3(t * glm::vec4(v.pos, 1.0f));
    glm::vec3 n = nt * v.normal;
    v.normal = glm::length(n) > 0.0f ? glm::normalize(n) : glm::vec3(0, 1, 0);
    v.color *= tint;
    g.vertices.push_back(v);
  }
  // A part without indices lists its triangles in vertex order, so that order is spelled out as
  // indices for the merged mesh.
  if (part.indices.empty()) {
    for (uint32_t i = 0; i < part.vertices.size(); ++i) g.indices.push_back(base + i);
  } else {
    for (uint32_t i : part.indices) g.indices.push_back(base + i);
  }
}

// A surface of revolution about y: profile points (radius, y) from bottom
// to top with their 2D normals.
void add_lathe(MeshGeometry& g, const std::vector<glm::vec2>& prof, const std::vector<glm::vec2>& nrm, int segs) {
  auto base = static_cast<uint32_t>(g.vertices.size());
  const int rows = static_cast<int>(prof.size());
  for (int r = 0; r < rows; ++r) {
    // The first column is repeated at the end, as the seam needs both u = 0 and u = 1 at the same
    // place.
    for (int s = 0; s <= segs; ++s) {
      float a = 2.0f * PI * static_cast<float>(s) / static_cast<float>(segs);
      float ca = std::cos(a), sa = std::sin(a);
      glm::vec3 p(prof[r].x * sa, prof[r].y, prof[r].x * ca);
      glm::vec3 n(nrm[r].x * sa, nrm[r].y, nrm[r].x * ca);
      if (glm::length(n) > 0.0f) n = glm::normalize(n);
      // v falls from 1 at the bottom row to 0 at the top; the division needs a profile of at least
      // two points.
      g.vertices.push_back({p, n, {static_cast<float>(s) / segs, 1.0f - static_cast<float>(r) / (rows - 1)}});
    }
  }
  const uint32_t stride = static_cast<uint32_t>(segs + 1);
  for (int r = 0; r + 1 < rows; ++r)
    for (int s = 0; s < segs; ++s) {
      uint32_t i0 = base + r * stride + s, i1 = i0 + 1, i2 = i0 + stride, i3 = i2 + 1;
      g.indices.insert(g.indices.end(), {i0, i1, i3, i0, i3, i2});
    }
}

void add_disc(MeshGeometry& g, float y, float radius, bool up, int segs) {
  // A cone's pointed end has radius 0 and needs no cap.
  if (radius <= 0.0f) return;
  glm::vec3 n(0, up ? 1.0f : -1.0f, 0);
  auto center = static_cast<uint32_t>(g.vertices.size());
  g.vertices.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
  for (int s = 0; s <= segs; ++s) {
    float a = 2.0f * PI * static_cast<float>(s) / static_cast<float>(segs);
    g.vertices.push_back({{radius * std::sin(a), y, radius * std::cos(a)}, n,
                          {0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)}});
  }
  for (int s = 0; s < segs; ++s) {
    uint32_t a = center + 1 + s, b = a + 1;
    if (up) g.indices.insert(g.indices.end(), {center, a, b});
    else g.indices.insert(g.indices.end(), {center, b, a});
  }
}
}  // namespace

MeshGeometry build_mesh_geometry(const Mesh& m) {
  MeshGeometry g;
  // Fewer than 3 segments would enclose no volume, and the upper bounds limit the vertex count.
  const int segs = std::clamp(m.radial_segments, 3, 256);
  const int rings = std::clamp(m.rings, 2, 128);
  switch (m.kind) {
    case Mesh::Kind::BOX: {
      glm::vec3 h = m.size * 0.5f;
      add_quad(g, {-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}, {0, 0, 1});
      add_quad(g, {h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, {0, 0, -1});
      add_quad(g, {h.x, -h.y, h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, h.y, h.z}, {1, 0, 0});
      add_quad(g, {-h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {-h.x, h.y, -h.z}, {-1, 0, 0});
      add_quad(g, {-h.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, {0, 1, 0});
      add_quad(g, {-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}, {0, -1, 0});
      break;
    }
    case Mesh::Kind::SPHERE: {
      std::vector<glm::vec2> prof, nrm;
      float hy = m.height * 0.5f;
      for (int r = 0; r <= rings; ++r) {
        float t = PI * (1.0f - static_cast<float>(r) / rings);  // bottom to top
        float x = std::sin(t), y = std::cos(t);
        prof.push_back({m.radius * x, hy * y});
        // The normal of an ellipse divides each unit-circle coordinate by its half axis, where the
        // position multiplies by it; using the position's direction would shade a squashed sphere
        // wrongly. The 1e-4 floor keeps a zero radius or height from dividing by zero.
        nrm.push_back(glm::normalize(glm::vec2(x / std::max(1e-4f, m.radius), y / std::max(1e-4f, hy))));
      }
      add_lathe(g, prof, nrm, segs);
      break;
    }
    case Mesh::Kind::CYLINDER: {
      float hy = m.height * 0.5f;
      // The side normal is perpendicular to the slope: bottom 1, top 0 and height 2 give (2, 1),
      // normalised to about (0.89, 0.45), so it leans upward as the cone narrows.
      glm::vec2 side = glm::normalize(glm::vec2(m.height, m.bottom_radius - m.top_radius));
      add_lathe(g, {{m.bottom_radius, -hy}, {m.top_radius, hy}}, {side, side}, segs);
      add_disc(g, hy, m.top_radius, true, segs);
      add_disc(g, -hy, m.bottom_radius, false, segs);
      break;
    }
    case Mesh::Kind::CAPSULE: {
      // `height` is the whole length, caps included.
      float r = std::min(m.radius, m.height * 0.5f);
      float half_body = std::max(0.0f, m.height * 0.5f - r);
      std::vector<glm::vec2> prof, nrm;
      // Each cap gets its own rows. The lower one ends at -half_body and the upper one starts at
      // +half_body with the same radius and normal, so the strip add_lathe puts between those two
      // rows is the straight body.
      int cap = std::max(2, rings / 2);
      for (int i = 0; i <= cap; ++i) {
        float t = -PI * 0.5f + PI * 0.5f * static_cast<float>(i) / cap;
        prof.push_back({r * std::cos(t), -half_body + r * std::sin(t)});
        nrm.push_back({std::cos(t), std::sin(t)});
      }
      for (int i = 0; i <= cap; ++i) {
        float t = PI * 0.5f * static_cast<float>(i) / cap;
        prof.push_back({r * std::cos(t), half_body + r * std::sin(t)});
        nrm.push_back({std::cos(t), std::sin(t)});
      }
      add_lathe(g, prof, nrm, segs);
      break;
    }
    case Mesh::Kind::PRISM: {
      glm::vec3 h = m.size * 0.5f;
      // 0 puts the ridge over the left edge and 1 over the right; width 2 with 0.25 gives -1 + 0.5
      // = -0.5.
      float ax = -h.x + m.size.x * std::clamp(m.left_to_right, 0.0f, 1.0f);
      glm::vec3 fl(-h.x, -h.y, h.z), fr(h.x, -h.y, h.z), ft(ax, h.y, h.z);
      glm::vec3 bl(-h.x, -h.y, -h.z), br(h.x, -h.y, -h.z), bt(ax, h.y, -h.z);
      add_tri(g, fl, fr, ft);
      add_tri(g, br, bl, bt);
      auto side = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        // The slopes lean with the ridge, so their normals come from the two edges that meet at a;
        // b and d must be its neighbours.
        glm::vec3 n = glm::cross(b - a, d - a);
        add_quad(g, a, b, c, d, glm::length(n) > 0 ? glm::normalize(n) : glm::vec3(0, 1, 0));
      };
      side(fr, br, bt, ft);
      side(bl, fl, ft, bt);
      side(bl, br, fr, fl);
      break;
    }
    case Mesh::Kind::TORUS: {
      // Outer 1 and inner 0.5 give a ring radius of 0.75 and a tube radius of 0.25.
      float rr = (m.outer_radius + m.inner_radius) * 0.5f;  // ring radius
      float tr = std::abs(m.outer_radius - m.inner_radius) * 0.5f;  // tube radius
      int tube = std::max(3, rings);
      auto base = static_cast<uint32_t>(g.vertices.size());
      for (int s = 0; s <= segs; ++s) {
        float a = 2.0f * PI * static_cast<float>(s) / segs;
        glm::vec3 dir(std::sin(a), 0, std::cos(a));
        for (int t = 0; t <= tube; ++t) {
          float b = 2.0f * PI * static_cast<float>(t) / tube;
          glm::vec3 n = dir * std::cos(b) + glm::vec3(0, std::sin(b), 0);
          g.vertices.push_back({dir * rr + n * tr, n, {static_cast<float>(s) / segs, static_cast<float>(t) / tube}});
        }
      }
      const uint32_t stride = static_cast<uint32_t>(tube + 1);
      for (int s = 0; s < segs; ++s)
        for (int t = 0; t < tube; ++t) {
          uint32_t i0 = base + s * stride + t, i1 = i0 + 1, i2 = i0 + stride, i3 = i2 + 1;
          // Rows follow the ring here and columns the tube, the reverse of add_lathe, so the
          // triangles take their corners in another order to keep facing outward.
          g.indices.insert(g.indices.end(), {i0, i2, i3, i0, i3, i1});
        }
      break;
    }
    case Mesh::Kind::QUAD: {
      float hx = m.size.x * 0.5f, hy = m.size.y * 0.5f;
      add_quad(g, {-hx, -hy, 0}, {hx, -hy, 0}, {hx, hy, 0}, {-hx, hy, 0}, {0, 0, 1});
      break;
    }
    case Mesh::Kind::MERGED:
      // Merged meshes inside a merged mesh are left out, so the recursion goes one level deep and
      // can't loop.
      for (const MeshPart& part : m.parts)
        if (part.mesh && part.mesh->kind != Mesh::Kind::MERGED)
          append_part(g, build_mesh_geometry(*part.mesh), part.transform, part.tint);
      break;
    case Mesh::Kind::LINE_STRIP:
    case Mesh::Kind::LINES:
    case Mesh::Kind::TRIANGLES: {
      g.primitive = m.kind == Mesh::Kind::LINE_STRIP ? MeshGeometry::Primitive::LINE_STRIP
                    : m.kind == Mesh::Kind::LINES    ? MeshGeometry::Primitive::LINES
                                                     : MeshGeometry::Primitive::TRIANGLES;
      for (std::size_t i = 0; i < m.points.size(); ++i) {
        // Points past the end of the colour list are white.
        glm::vec4 c = i < m.colors.size() ? m.colors[i] : glm::vec4(1.0f);
        g.vertices.push_back({m.points[i], {0, 1, 0}, {0, 0}, c});
      }
      // Corners aren't shared here, so each triangle can carry its own flat normal; one or two
      // points left over at the end keep the default up normal.
      if (m.kind == Mesh::Kind::TRIANGLES)
        for (std::size_t i = 0; i + 2 < g.vertices.size(); i += 3) {
          glm::vec3 n = glm::cross(g.vertices[i + 1].pos - g.vertices[i].pos, g.vertices[i + 2].pos - g.vertices[i].pos);
          if (glm::length(n) > 0.0f) n = glm::normalize(n);
          for (int k = 0; k < 3; ++k) g.vertices[i + k].normal = n;
        }
      break;
    }
  }
  return g;
}

}  // namespace vz
