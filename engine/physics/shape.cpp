/*
 * Reduces every shape to one of two world-space forms, a rounded segment or an oriented box, and
 * answers overlap and ray queries on those. Placed::make does the reduction, so scale is already
 * part of the sizes by the time a query runs. overlap() picks the test for the pair of forms, and
 * capsule against box rests on a signed distance to the box. Nothing is kept between calls.
 */
#include "engine/physics/shape.h"

#include <algorithm>
#include <cmath>

namespace vz {

Shape Shape::sphere(float radius) {
  Shape s;
  s.kind = Kind::SPHERE;
  s.radius = radius;
  return s;
}
Shape Shape::box(glm::vec3 size) {
  Shape s;
  s.kind = Kind::BOX;
  s.size = size;
  return s;
}
Shape Shape::capsule(float radius, float height) {
  Shape s;
  s.kind = Kind::CAPSULE;
  s.radius = radius;
  s.height = height;
  return s;
}
Shape Shape::cylinder(float radius, float height) {
  Shape s;
  s.kind = Kind::CYLINDER;
  s.radius = radius;
  s.height = height;
  return s;
}

// Splits the transform into origin, axis lengths and unit axes. The lengths go into the sizes, so
// the axes stay orthonormal as long as the matrix columns are perpendicular; the box tests count
// on that when they use the transpose as an inverse.
Placed Placed::make(const Shape& shape, const glm::mat4& xform) {
  Placed p;
  glm::vec3 c(xform[3]);
  glm::vec3 cx(xform[0]), cy(xform[1]), cz(xform[2]);
  float sx = glm::length(cx), sy = glm::length(cy), sz = glm::length(cz);
  // An axis scaled to nothing has no direction, so the matching world axis stands in for it
  // instead of a division by zero.
  auto unit = [](glm::vec3 v, float l, glm::vec3 fallback) { return l > 1e-9f ? v / l : fallback; };
  glm::mat3 axes(unit(cx, sx, {1, 0, 0}), unit(cy, sy, {0, 1, 0}), unit(cz, sz, {0, 0, 1}));
  float smax = std::max({sx, sy, sz});
  switch (shape.kind) {
    case Shape::Kind::BOX:
      p.is_box = true;
      p.center = c;
      p.axes = axes;
      p.half = 0.5f * shape.size * glm::vec3(sx, sy, sz);
      break;
    case Shape::Kind::SPHERE:
      p.a = p.b = p.center = c;
      p.r = shape.radius * smax;
      break;
    case Shape::Kind::CAPSULE:
    case Shape::Kind::CYLINDER: {
      float r = shape.radius * std::max(sx, sz);
      // The segment is what remains of the height once both caps are taken off: radius 0.5 and
      // height 2 unscaled give 1 - 0.5 = 0.5 to each side. If the height is less than two radii
      // the clamp gives 0, and a sphere of radius r remains, taller than the height asked for.
      float half_seg = std::max(0.0f, 0.5f * shape.height * sy - r);
      p.a = c - axes[1] * half_seg;
      p.b = c + axes[1] * half_seg;
      p.center = c;
      p.r = r;
      break;
    }
  }
  return p;
}

Placed Placed::moved(const glm::vec3& offset) const {
  Placed p = *this;
  p.a += offset;
  p.b += offset;
  p.center += offset;
  return p;
}

Aabb Placed::bounds() const {
  if (is_box) {
    glm::vec3 e(0.0f);
    // Each local axis adds its reach along the world axes: a cube with half 1 turned 45 degrees
    // about y reaches 0.707 + 0.707 = 1.414 in x.
    for (int i = 0; i < 3; ++i) e += glm::abs(axes[i]) * half[i];
    return {center - e, center + e};
  }
  glm::vec3 rv(r);
  return {glm::min(a, b) - rv, glm::max(a, b) + rv};
}

float Placed::thickness() const {
  if (is_box) return 2.0f * std::min({half.x, half.y, half.z});
  return 2.0f * r;
}

namespace {

// Closest points between segments p1-q1 and p2-q2.
void closest_segments(glm::vec3 p1, glm::vec3 q1, glm::vec3 p2, glm::vec3 q2, glm::vec3& c1, glm::vec3& c2) {
  glm::vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
  float s = 0.0f, t = 0.0f;
  const float eps = 1e-9f;
  if (a <= eps && e <= eps) {
    c1 = p1;
    c2 = p2;
    return;
  }
  if (a <= eps) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    float c = glm::dot(d1, r);
    if (e <= eps) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      float b = glm::dot(d1, d2), denom = a * e - b * b;
      // For parallel segments denom is near 0 and many pairs can be equally close, so s starts at
      // 0 and t follows from it.
      s = denom > eps ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      // A t outside the segment is pinned to the nearer end, and s must then be solved again for
      // that end, or the pair would not be the closest.
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  c1 = p1 + d1 * s;
  c2 = p2 + d2 * t;
}

// Signed distance from a world point to a box, with the outward direction.
float box_sdf(const Placed& box, const glm::vec3& p, glm::vec3* normal) {
  glm::vec3 local = glm::transpose(box.axes) * (p - box.center);
  glm::vec3 q = glm::abs(local) - box.half;
  glm::vec3 outside = glm::max(q, glm::vec3(0.0f));
  float out_len = glm::length(outside);
  if (out_len > 0.0f) {
    if (normal) {
      glm::vec3 n = glm::sign(local) * outside / out_len;
      *normal = box.axes * n;
    }
    return out_len;
  }
  // Inside or on the surface every component of q is at most 0. The largest belongs to the nearest
  // face, so its axis gives both the distance and the way out.
  int axis = 0;
  if (q.y > q[axis]) axis = 1;
  if (q.z > q[axis]) axis = 2;
  if (normal) {
    glm::vec3 n(0.0f);
    n[axis] = local[axis] >= 0.0f ? 1.0f : -1.0f;
    *normal = box.axes * n;
  }
  return q[axis];
}

bool capsule_capsule(const Placed& s1, const Placed& s2, Contact* out) {
  glm::vec3 c1, c2;
  closest_segments(s1.a, s1.b, s2.a, s2.b, c1, c2);
  glm::vec3 d = c1 - c2;
  float dist = glm::length(d);
  float rsum = s1.r + s2.r;
  if (dist >= rsum) return false;
  if (out) {
    // Crossing segments leave d without a usable direction; the line between the centres serves
    // then, and straight up if those coincide too.
    glm::vec3 n = dist > 1e-6f ? d / dist : (glm::length(s1.center - s2.center) > 1e-6f
                                                  ? glm::normalize(s1.center - s2.center)
                                                  : glm::vec3(0, 1, 0));
    out->normal = n;
    out->depth = rsum - dist;
    out->point = c2 + n * s2.r;
  }
  return true;
}

// Capsule against box; the normal points from the box toward the capsule.
bool capsule_box(const Placed& cap, const Placed& box, Contact* out) {
  // The signed distance to a convex set is convex along the segment.
  float lo = 0.0f, hi = 1.0f;
  glm::vec3 seg = cap.b - cap.a;
  if (glm::dot(seg, seg) > 1e-12f) {
    // Each pass drops a third of the range, so 40 passes leave about 1e-7 of the segment.
    for (int i = 0; i < 40; ++i) {
      float m1 = lo + (hi - lo) / 3.0f, m2 = hi - (hi - lo) / 3.0f;
      if (box_sdf(box, cap.a + seg * m1, nullptr) < box_sdf(box, cap.a + seg * m2, nullptr))
        hi = m2;
      else
        lo = m1;
    }
  }
  glm::vec3 p = cap.a + seg * (0.5f * (lo + hi));
  glm::vec3 n;
  float d = box_sdf(box, p, &n);
  if (d >= cap.r) return false;
  if (out) {
    out->normal = n;
    out->depth = cap.r - d;
    out->point = p - n * d;
  }
  return true;
}

// Separating axes: the six face normals, then the nine edge cross products,
// worked in the first box's frame (the axes are orthonormal), so no axis
// needs normalising to decide; only a contact divides the overlap found by
// the axis's length. Near-parallel edges give no axis, as faces decide there.
bool box_box(const Placed& A, const Placed& B, Contact* out) {
  const glm::vec3 tw = B.center - A.center;
  float R[3][3], AR[3][3], t[3];
  for (int i = 0; i < 3; ++i) {
    t[i] = glm::dot(tw, A.axes[i]);
    for (int j = 0; j < 3; ++j) {
      R[i][j] = glm::dot(A.axes[i], B.axes[j]);
      AR[i][j] = std::abs(R[i][j]);
    }
  }
  float best = 1e30f;
  glm::vec3 best_axis(0, 1, 0);
  // Overlap `o` along the unit `axis`: false when the axis separates.
  auto keep = [&](float o, const glm::vec3& axis) {
    if (o <= 0.0f) return false;
    // The axis with the least overlap is the shortest way apart; without `out` only separation
    // matters and nothing is recorded.
    if (out && o < best) {
      best = o;
      best_axis = axis;
    }
    return true;
  };
  for (int i = 0; i < 3; ++i) {
    const float rb = B.half[0] * AR[i][0] + B.half[1] * AR[i][1] + B.half[2] * AR[i][2];
    if (!keep(A.half[i] + rb - std::abs(t[i]), A.axes[i])) return false;
    const float ra = A.half[0] * AR[0][i] + A.half[1] * AR[1][i] + A.half[2] * AR[2][i];
    if (!keep(ra + B.half[i] - std::abs(t[0] * R[0][i] + t[1] * R[1][i] + t[2] * R[2][i]), B.axes[i]))
      return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // |A_i x B_j|^2 = 1 - R_ij^2, from the other two rows of column j.
      const float len2 = R[i1][j] * R[i1][j] + R[i2][j] * R[i2][j];
      if (len2 < 1e-12f) continue;
      const float ra = A.half[i1] * AR[i2][j] + A.half[i2] * AR[i1][j];
      const float rb = B.half[j1] * AR[i][j2] + B.half[j2] * AR[i][j1];
      const float o = ra + rb - std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]);
      if (o <= 0.0f) return false;
      // Here o is still scaled by the axis length, so best is scaled to match; the division waits
      // until the axis is known to win.
      if (out && o < best * std::sqrt(len2)) {
        const float len = std::sqrt(len2);
        keep(o / len, glm::cross(A.axes[i], B.axes[j]) / len);
      }
    }
  }
  if (out) {
    glm::vec3 n = glm::dot(tw, best_axis) > 0.0f ? -best_axis : best_axis;  // from B toward A
    out->normal = n;
    out->depth = best;
    // The deepest point of A along -n, pulled back to the surface of B.
    glm::vec3 p = A.center;
    for (int i = 0; i < 3; ++i) p -= A.axes[i] * (A.half[i] * (glm::dot(A.axes[i], n) >= 0.0f ? 1.0f : -1.0f));
    out->point = p + n * best * 0.5f;
  }
  return true;
}

}  // namespace

bool overlap(const Placed& first, const Placed& second, Contact* out) {
  if (!first.is_box && !second.is_box) return capsule_capsule(first, second, out);
  if (!first.is_box && second.is_box) return capsule_box(first, second, out);
  if (first.is_box && !second.is_box) {
    // capsule_box takes the capsule first and gives a normal toward it. With the box as the first
    // shape, the normal has to flip to keep pointing from second to first.
    bool hit = capsule_box(second, first, out);
    if (hit && out) out->normal = -out->normal;
    return hit;
  }
  return box_box(first, second, out);
}

std::optional<RayHit> raycast(const Placed& shape, const glm::vec3& from, const glm::vec3& dir, float max_distance) {
  if (shape.is_box) {
    glm::mat3 inv = glm::transpose(shape.axes);
    glm::vec3 o = inv * (from - shape.center), d = inv * dir;
    float tmin = 0.0f, tmax = max_distance;
    int axis = -1;
    float sign = 1.0f;
    // Narrows [tmin, tmax] by each pair of faces. From (-5, 0, 0) along +x at a box with half 1 at
    // the origin, x gives 4 to 6, so the hit is at 4 with normal -x.
    for (int i = 0; i < 3; ++i) {
      if (std::abs(d[i]) < 1e-12f) {
        if (std::abs(o[i]) > shape.half[i]) return std::nullopt;
        continue;
      }
      float t1 = (-shape.half[i] - o[i]) / d[i], t2 = (shape.half[i] - o[i]) / d[i];
      float s = -1.0f;
      if (t1 > t2) {
        std::swap(t1, t2);
        s = 1.0f;
      }
      // tmin starts at 0, so axis stays -1 when every entry lies at or behind the start, and the
      // hit is then at distance 0 facing back along the ray.
      if (t1 > tmin) {
        tmin = t1;
        axis = i;
        sign = s;
      }
      tmax = std::min(tmax, t2);
      if (tmin > tmax) return std::nullopt;
    }
    RayHit h;
    h.distance = tmin;
    glm::vec3 n(0.0f);
    if (axis >= 0)
      n[axis] = sign;
    else
      n = -d;  // started inside
    h.normal = glm::normalize(shape.axes * n);
    return h;
  }
  // Capsule: march along the ray by the distance to the segment.
  float t = 0.0f;
  // No point of the capsule is closer than d, so a step of d along a unit dir can't jump through
  // it. Steps shrink toward the surface without quite reaching it, hence the small tolerance
  // below. A start inside makes d negative and hits at distance 0.
  for (int i = 0; i < 128 && t <= max_distance; ++i) {
    glm::vec3 p = from + dir * t;
    glm::vec3 seg = shape.b - shape.a;
    float s = glm::dot(seg, seg) > 1e-12f ? std::clamp(glm::dot(p - shape.a, seg) / glm::dot(seg, seg), 0.0f, 1.0f)
                                          : 0.0f;
    glm::vec3 c = shape.a + seg * s;
    float d = glm::length(p - c) - shape.r;
    if (d < 1e-4f) {
      RayHit h;
      h.distance = t;
      glm::vec3 n = p - c;
      h.normal = glm::length(n) > 1e-9f ? glm::normalize(n) : -dir;
      return h;
    }
    t += d;
  }
  return std::nullopt;
}

}  // namespace vz
