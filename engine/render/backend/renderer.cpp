#include "engine/render/backend/gl.h"

#include "engine/render/backend/renderer.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/gl_texture_cache.h"
#include "engine/render/backend/mesh_builder.h"
#include "engine/render/camera3d.h"
#include "engine/render/directional_light.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "engine/render/sub_viewport.h"
#include "engine/render/world_environment.h"
#include "engine/ui/control.h"

namespace vz {

namespace {

constexpr int MAX_OMNI = 8;
constexpr int MAX_DIRECTIONAL = 4;

// Every mesh is drawn instanced: the model matrix, its normal matrix and a
// tint arrive per instance, so many copies of one mesh and material cost one
// draw call.
const char* VERTEX_SHADER = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in mat4 i_model;
layout(location = 8) in mat3 i_normal_matrix;
layout(location = 11) in vec4 i_tint;
uniform mat4 u_view;
uniform mat4 u_view_proj;
uniform mat4 u_inv_view;
// BALL_DISC: the mesh is a disc standing for a ball of this radius.
uniform float u_ball_radius;
uniform int u_ortho;
#if defined(BALL_DISC) || defined(BALL_SPECK)
out vec3 v_ball_right;
out vec3 v_ball_up;
#endif
out vec3 v_world;
out vec3 v_local;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
void main() {
  vec4 world;
#ifdef BALL_DISC
  {
    // The rim lies on the rays that graze the ball, the disc at the ball's
    // nearest point, square to the ray to its centre: the same outline.
    float s = length(i_model[0].xyz);
    float r = u_ball_radius * s;
    vec3 c = i_model[3].xyz;
    vec3 f;
    float k = 1.0;
    if (u_ortho != 0) {
      f = normalize(u_inv_view[2].xyz);
    } else {
      vec3 to_eye = u_inv_view[3].xyz - c;
      float d = max(length(to_eye), r * 1.001);
      f = to_eye / d;
      k = (d - r) / sqrt(d * d - r * r);
    }
    vec3 side = abs(f.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0);
    vec3 right = normalize(cross(side, f));
    vec3 up = cross(f, right);
    world = vec4(c + f * r + (a_pos.x * right + a_pos.y * up) * (s * k), 1.0);
    v_normal = f;
    v_ball_right = right;
    v_ball_up = up;
  }
#else
#ifdef BILLBOARD
  // Keep the scale, face the camera.
  vec3 s = vec3(length(i_model[0].xyz), length(i_model[1].xyz), length(i_model[2].xyz));
  vec4 center = u_view * vec4(i_model[3].xyz, 1.0);
  vec4 viewpos = center + vec4(a_pos * s, 0.0);
  world = u_inv_view * viewpos;
  v_normal = normalize(u_inv_view[2].xyz);
#else
  world = i_model * vec4(a_pos, 1.0);
  v_normal = normalize(i_normal_matrix * a_normal);
#endif
#endif
#ifdef BALL_SPECK
  // A speck faces the screen; its uv runs down the screen.
  v_ball_right = u_inv_view[0].xyz;
  v_ball_up = -u_inv_view[1].xyz;
#endif
  v_world = world.xyz;
  v_local = a_pos;
  v_uv = a_uv;
  v_color = a_color * i_tint;
  gl_Position = u_view_proj * world;
}
)";

const char* FRAGMENT_HEAD = R"(
precision highp float;
in vec3 v_world;
in vec3 v_local;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
#if defined(BALL_DISC) || defined(BALL_SPECK)
in vec3 v_ball_right;
in vec3 v_ball_up;
#endif
out vec4 frag_color;
uniform vec4 u_albedo;
uniform vec3 u_emission;
uniform float u_metallic;
uniform float u_roughness;
uniform int u_unshaded;
uniform int u_use_texture;
uniform sampler2D u_texture;
uniform vec3 u_camera_pos;
uniform vec3 u_ambient;
uniform int u_opaque_alpha;  // an opaque draw covers what lies behind it, whatever its alpha
uniform int u_omni_count;
uniform vec3 u_omni_pos[8];
uniform vec3 u_omni_color[8];
uniform float u_omni_range[8];
uniform float u_omni_atten[8];
uniform int u_dir_count;
uniform vec3 u_dir_dir[4];
uniform vec3 u_dir_color[4];
uniform vec3 u_fog_color;
uniform float u_fog_density;
uniform float TIME;
struct SurfaceData {
  vec3 albedo;
  float alpha;
  vec3 emission;
  float metallic;
  float roughness;
  vec3 normal;
  vec2 uv;
  vec3 world_pos;
  vec3 local_pos;
  vec3 view_dir;
  float time;
  bool unshaded;
};
)";

const char* FRAGMENT_MAIN = R"(
vec3 light_surface(SurfaceData s) {
  vec3 n = normalize(s.normal);
  vec3 v = normalize(s.view_dir);
  float shin = mix(256.0, 4.0, clamp(s.roughness, 0.0, 1.0));
  vec3 spec_col = mix(vec3(0.04), s.albedo, s.metallic);
  vec3 diffuse_col = s.albedo * (1.0 - s.metallic * 0.9);
  float spec_k = (1.0 - s.roughness) * 0.8 + 0.05;
  vec3 col = u_ambient * diffuse_col;
  for (int i = 0; i < 4; ++i) {
    if (i >= u_dir_count) break;
    vec3 l = -u_dir_dir[i];
    float nd = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    col += u_dir_color[i] * (diffuse_col * nd + spec_col * spec_k * pow(max(dot(n, h), 0.0), shin) * step(0.0, nd));
  }
  for (int i = 0; i < 8; ++i) {
    if (i >= u_omni_count) break;
    vec3 d = u_omni_pos[i] - s.world_pos;
    float dist = length(d);
    if (dist >= u_omni_range[i]) continue;
    vec3 l = d / max(dist, 1e-4);
    float att = pow(max(1.0 - dist / u_omni_range[i], 0.0), max(u_omni_atten[i], 0.01));
    float nd = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    col += u_omni_color[i] * att * (diffuse_col * nd + spec_col * spec_k * pow(max(dot(n, h), 0.0), shin) * step(0.0, nd));
  }
  return col;
}
void main() {
  SurfaceData s;
  s.albedo = u_albedo.rgb * v_color.rgb;
  s.alpha = u_albedo.a * v_color.a;
  if (u_use_texture != 0) {
    vec4 t = texture(u_texture, v_uv);
    s.albedo *= t.rgb;
    s.alpha *= t.a;
  }
  s.emission = u_emission;
  s.metallic = u_metallic;
  s.roughness = u_roughness;
  s.normal = normalize(gl_FrontFacing ? v_normal : -v_normal);
#if defined(BALL_DISC) || defined(BALL_SPECK)
  // The ball's own normal where this point of its outline lies.
  vec2 q = v_uv * 2.0 - 1.0;
#ifdef BALL_SPECK
  if (dot(q, q) > 1.0) discard;  // the triangle's corners lie outside the ball
#endif
  s.normal = normalize(v_ball_right * q.x + v_ball_up * q.y + v_normal * sqrt(max(1.0 - dot(q, q), 0.0)));
#endif
  s.uv = v_uv;
  s.world_pos = v_world;
  s.local_pos = v_local;
  s.view_dir = normalize(u_camera_pos - v_world);
  s.time = TIME;
  s.unshaded = u_unshaded != 0;
#ifdef CUSTOM_SURFACE
  surface(s);
#endif
#ifdef MATERIAL_UNSHADED
  vec3 col = s.albedo;
#else
  vec3 col = s.unshaded ? s.albedo : light_surface(s);
#endif
  col += s.emission;
#ifdef FOG
  float f = 1.0 - exp(-u_fog_density * length(u_camera_pos - v_world));
  col = mix(col, u_fog_color, clamp(f, 0.0, 1.0));
#endif
  frag_color = vec4(max(col, vec3(0.0)), u_opaque_alpha != 0 ? 1.0 : clamp(s.alpha, 0.0, 1.0));
}
)";

const char* POST_VERTEX = R"(
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* BRIGHT_FRAGMENT = R"(
precision highp float;
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
uniform float u_threshold;
uniform float u_bloom;
uniform vec2 u_texel;  // one source pixel
vec3 bright(vec2 uv) {
  vec3 c = texture(u_src, uv).rgb;
  float l = max(c.r, max(c.g, c.b));
  return c * (max(l - u_threshold, 0.0) / max(l, 1e-4)) + c * u_bloom;
}
void main() {
  // Four filtered taps cover the whole 4x4 block; keeping the brightest
  // lets a light a few pixels wide glow in full wherever it falls, where
  // one tap would catch it or miss it as it moves across the grid.
  vec3 c = max(max(bright(v_uv + u_texel * vec2(-1.0, -1.0)), bright(v_uv + u_texel * vec2(1.0, -1.0))),
               max(bright(v_uv + u_texel * vec2(-1.0, 1.0)), bright(v_uv + u_texel * vec2(1.0, 1.0))));
  frag_color = vec4(c, 1.0);
}
)";

const char* BLUR_FRAGMENT = R"(
precision highp float;
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
uniform vec2 u_step;
void main() {
  vec3 c = texture(u_src, v_uv).rgb * 0.227027;
  c += texture(u_src, v_uv + u_step * 1.3846).rgb * 0.316216;
  c += texture(u_src, v_uv - u_step * 1.3846).rgb * 0.316216;
  c += texture(u_src, v_uv + u_step * 3.2308).rgb * 0.070270;
  c += texture(u_src, v_uv - u_step * 3.2308).rgb * 0.070270;
  frag_color = vec4(c, 1.0);
}
)";

// A premultiplied layer over what is drawn (blend ONE, ONE_MINUS_SRC_ALPHA).
const char* OVER_FRAGMENT = R"(
precision highp float;
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
void main() { frag_color = texelFetch(u_src, ivec2(gl_FragCoord.xy), 0); }
)";

// The scene, and its glow when GLOW is defined. At the scene's own size
// (SAME_SIZE) each pixel is read as it is: software GL filters a texel four
// times over, a full-screen pass at a time.
const char* COMPOSITE_FRAGMENT = R"(
precision highp float;
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_scene;
uniform sampler2D u_glow;
uniform float u_glow_amount;
void main() {
#ifdef SAME_SIZE
  vec4 s = texelFetch(u_scene, ivec2(gl_FragCoord.xy), 0);
#else
  vec4 s = texture(u_scene, v_uv);
#endif
#ifdef GLOW
  vec3 g = texture(u_glow, v_uv).rgb * u_glow_amount;
  vec3 c = s.rgb + g;
  float a = clamp(s.a + max(g.r, max(g.g, g.b)), 0.0, 1.0);
  frag_color = vec4(clamp(c, 0.0, 1.0), a);
#else
  frag_color = vec4(clamp(s.rgb, 0.0, 1.0), clamp(s.a, 0.0, 1.0));
#endif
}
)";

struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> locations;
  GLint loc(const std::string& name) {
    auto it = locations.find(name);
    if (it != locations.end()) return it->second;
    GLint l = glGetUniformLocation(id, name.c_str());
    locations.emplace(name, l);
    return l;
  }
};

struct Target {
  GLuint fbo = 0, color = 0, depth = 0;
  glm::ivec2 size{0};
  void ensure(glm::ivec2 s, bool hdr, bool with_depth) {
    if (s == size && fbo) return;
    release();
    size = s;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, hdr ? GL_RGBA16F : GL_RGBA8, s.x, s.y, 0, GL_RGBA, hdr ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glBindTexture(GL_TEXTURE_2D, 0);  // not left for sampling while drawn into
    if (with_depth) {
      glGenRenderbuffers(1, &depth);
      glBindRenderbuffer(GL_RENDERBUFFER, depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, s.x, s.y);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
  }
  void release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (color) glDeleteTextures(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = color = depth = 0;
    size = glm::ivec2(0);
  }
};

// What each instance of an instanced draw carries (attributes 4 to 11).
struct Instance {
  glm::mat4 model;
  glm::mat3 normal;
  glm::vec4 tint;
};
constexpr GLuint ATTR_MODEL = 4, ATTR_NORMAL = 8, ATTR_TINT = 11;

void bind_instances(GLuint vbo, std::size_t first) {
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  const std::size_t base = first * sizeof(Instance);
  auto attr = [&](GLuint loc, GLint n, std::size_t offset) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + offset));
    glVertexAttribDivisor(loc, 1);
  };
  for (GLuint c = 0; c < 4; ++c) attr(ATTR_MODEL + c, 4, offsetof(Instance, model) + c * sizeof(glm::vec4));
  for (GLuint c = 0; c < 3; ++c) attr(ATTR_NORMAL + c, 3, offsetof(Instance, normal) + c * sizeof(glm::vec3));
  attr(ATTR_TINT, 4, offsetof(Instance, tint));
}

// Geometry already in world space: the instance attributes left as arrays
// off give one untransformed, untinted copy.
void set_identity_instance() {
  for (GLuint c = 0; c < 4; ++c) {
    glDisableVertexAttribArray(ATTR_MODEL + c);
    glm::vec4 col(0.0f);
    col[static_cast<int>(c)] = 1.0f;
    glVertexAttrib4fv(ATTR_MODEL + c, glm::value_ptr(col));
  }
  for (GLuint c = 0; c < 3; ++c) {
    glDisableVertexAttribArray(ATTR_NORMAL + c);
    glm::vec3 col(0.0f);
    col[static_cast<int>(c)] = 1.0f;
    glVertexAttrib3fv(ATTR_NORMAL + c, glm::value_ptr(col));
  }
  glDisableVertexAttribArray(ATTR_TINT);
  glVertexAttrib4f(ATTR_TINT, 1.0f, 1.0f, 1.0f, 1.0f);
}

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
  float ball_radius = 0.0f;  // above 0: the disc a ball of that radius is drawn as
  bool indexed = false;
  GLenum primitive = GL_TRIANGLES;
  void upload(const MeshGeometry& g, bool dynamic) { upload(g.vertices, g.indices, g.primitive, dynamic); }
  void upload(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
              MeshGeometry::Primitive primitive_kind, bool dynamic) {
    if (!vao) {
      glGenVertexArrays(1, &vao);
      glGenBuffers(1, &vbo);
      glGenBuffers(1, &ibo);
    }
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
    indexed = !indices.empty();
    if (indexed) {
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                   dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    }
    count = static_cast<GLsizei>(indexed ? indices.size() : vertices.size());
    primitive = primitive_kind == MeshGeometry::Primitive::LINES        ? GL_LINES
                : primitive_kind == MeshGeometry::Primitive::LINE_STRIP ? GL_LINE_STRIP
                                                                        : GL_TRIANGLES;
    glBindVertexArray(0);
  }
  // `instances` copies, their data at `first` in the bound instance buffer.
  void draw_instanced(GLuint instance_vbo, std::size_t first, GLsizei instances) const {
    if (count == 0 || instances <= 0) return;
    glBindVertexArray(vao);
    bind_instances(instance_vbo, first);
    if (indexed) glDrawElementsInstanced(primitive, count, GL_UNSIGNED_INT, nullptr, instances);
    else glDrawArraysInstanced(primitive, 0, count, instances);
  }
  // Indices [first, first + n) of the geometry, as one copy at the origin.
  void draw_range(std::size_t first, std::size_t n) const {
    if (n == 0) return;
    glBindVertexArray(vao);
    set_identity_instance();
    glDrawElements(primitive, static_cast<GLsizei>(n), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(first * sizeof(uint32_t)));
  }
  void release() {
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
    vao = vbo = ibo = 0;
  }
};

// What a mesh description's geometry depends on, to notice edits.
std::string mesh_key(const Mesh& m) {
  // A merged mesh never changes: its id names its geometry.
  if (m.kind == Mesh::Kind::MERGED) return "merged|" + std::to_string(m.merged_id);
  char buf[256];
  std::snprintf(buf, sizeof buf, "%d|%g,%g,%g|%g|%g|%g|%g|%g|%g|%g|%d|%d", static_cast<int>(m.kind), m.size.x, m.size.y,
                m.size.z, m.radius, m.height, m.top_radius, m.bottom_radius, m.inner_radius, m.outer_radius,
                m.left_to_right, m.radial_segments, m.rings);
  return buf;
}

// The same, compared field by field: cheap enough to check every frame.
struct MeshShape {
  Mesh::Kind kind;
  glm::vec3 size;
  float radius, height, top_radius, bottom_radius, inner_radius, outer_radius, left_to_right;
  int radial_segments, rings;
  explicit MeshShape(const Mesh& m)
      : kind(m.kind), size(m.size), radius(m.radius), height(m.height), top_radius(m.top_radius),
        bottom_radius(m.bottom_radius), inner_radius(m.inner_radius), outer_radius(m.outer_radius),
        left_to_right(m.left_to_right), radial_segments(m.radial_segments), rings(m.rings) {}
  bool operator==(const MeshShape&) const = default;
};

bool is_dynamic_kind(Mesh::Kind k) {
  return k == Mesh::Kind::LINE_STRIP || k == Mesh::Kind::LINES || k == Mesh::Kind::TRIANGLES;
}

struct Particle {
  glm::vec3 pos;
  glm::vec3 vel;
  float age = 0.0f;
  float life = 1.0f;
  float scale = 1.0f;
};

struct Emitter {
  NodeRef<Particles3D> node;
  std::vector<Particle> particles;
  double cycle_time = 0.0;
  int emitted_in_cycle = 0;
  int restart_seen = 0;
  bool started = false;
  bool one_shot_done = false;
};

glm::vec4 sample_ramp(const std::vector<std::pair<float, glm::vec4>>& ramp, float t) {
  if (ramp.empty()) return glm::vec4(1.0f);
  if (t <= ramp.front().first) return ramp.front().second;
  for (std::size_t i = 1; i < ramp.size(); ++i) {
    if (t <= ramp[i].first) {
      float span = ramp[i].first - ramp[i - 1].first;
      float k = span > 0.0f ? (t - ramp[i - 1].first) / span : 1.0f;
      return glm::mix(ramp[i - 1].second, ramp[i].second, k);
    }
  }
  return ramp.back().second;
}

}  // namespace

struct Renderer::Impl {
  SceneTree* tree = nullptr;
  Program post_bright, post_blur, post_over;
  Program post_composite[2][2];  // [glow][same size]
  // Drawing a layer to be laid over others later: alpha keeps how much of
  // what lies behind each pixel it covers.
  bool layer_pass = false;
  std::map<std::string, Program> programs;  // by shader code ("" = standard), unshaded ones marked
  std::map<std::string, bool> failed_programs;
  std::map<std::string, GpuMesh> meshes;  // by description key
  struct MeshRef {
    std::weak_ptr<Mesh> mesh;
    MeshShape shape{Mesh{}};
    GpuMesh* gpu = nullptr;
    std::size_t points_hash = 0;
  };
  std::unordered_map<const Mesh*, MeshRef> mesh_refs;
  std::unordered_map<const Mesh*, GpuMesh> dynamic_meshes;
  // Coarser geometry of round meshes and merged models, for small copies. A
  // merged model's levels are kept by its radius in pixels, each made for the
  // largest radius it serves; larger copies get the full model.
  static constexpr float MERGED_LEVEL_PIXELS[] = {4.0f, 8.0f, 16.0f, 32.0f, 64.0f, 128.0f, 256.0f, 512.0f};
  static constexpr int MERGED_LEVELS = static_cast<int>(std::size(MERGED_LEVEL_PIXELS));
  struct Lod {
    MeshShape shape{Mesh{}};
    uint64_t merged_id = 0;
    GpuMesh* gpu[MERGED_LEVELS] = {};  // round meshes use the first four
    GpuMesh* torus[5][5] = {};         // by the detail of ring and tube
  };
  std::unordered_map<const Mesh*, Lod> lods;
  std::unordered_map<uint64_t, float> merged_radius;
  GpuMesh particle_batch;  // this frame's billboard quads
  GLuint instance_vbo = 0;  // this frame's instances
  GpuMesh default_quad;
  GLuint empty_vao = 0;
  Target scene, bloom_a, bloom_b, resolve;
  std::unordered_map<const SubViewport*, Target> viewport_targets;
  GlTextureCache textures{false};
  std::unordered_map<const Particles3D*, Emitter> emitters;
  double last_time = -1.0;
  Stats* stats = nullptr;

  GLuint compile(GLenum type, const std::string& src, std::string& log) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char buf[4096];
      glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
      log = buf;
      glDeleteShader(s);
      return 0;
    }
    return s;
  }

  bool link(Program& prog, const std::string& vs, const std::string& fs, const std::string& what) {
    std::string log;
    const std::string header = gl_shader_header();
    GLuint v = compile(GL_VERTEX_SHADER, header + vs, log);
    GLuint f = v ? compile(GL_FRAGMENT_SHADER, header + fs, log) : 0;
    if (!v || !f) {
      if (v) glDeleteShader(v);
      tree->os().push_error("Renderer: shader " + what + " failed to compile: " + log);
      return false;
    }
    prog.id = glCreateProgram();
    glAttachShader(prog.id, v);
    glAttachShader(prog.id, f);
    glLinkProgram(prog.id);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(prog.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buf[4096];
      glGetProgramInfoLog(prog.id, sizeof buf, nullptr, buf);
      tree->os().push_error("Renderer: shader " + what + " failed to link: " + buf);
      glDeleteProgram(prog.id);
      prog.id = 0;
      return false;
    }
    return true;
  }

  // The program of a material: the standard one, or its custom surface code.
  // An unshaded material gets one without the lighting code, a billboard one
  // that turns it to the camera: choosing at run time, by a uniform, still
  // cost software GL dearly over a fight's shots, trails and sparks, and the
  // vertices of every mesh.
  Program* program_for(const Material* m) {
    static const std::string none;
    return program_for(m ? m->shader_code : none, m && m->unshaded, m && m->billboard);
  }
  Program* program_for(const std::string& code, bool unshaded, bool billboard) {
    std::string key = unshaded ? "unshaded\n" + code : code;
    if (billboard) key = "billboard\n" + key;
    if (fog_frame) key = "fog\n" + key;
    auto it = programs.find(key);
    if (it != programs.end()) return &it->second;
    // Drawn with the standard program instead, which the plain one stands in for.
    static const std::string none;
    auto fallback = [&] {
      return code.empty() ? program_for(none, false, false) : program_for(none, false, billboard);
    };
    if (failed_programs.count(key)) return fallback();
    const std::string vs = billboard ? std::string("#define BILLBOARD 1\n") + VERTEX_SHADER : VERTEX_SHADER;
    if (Program* p = linked(key, vs, fragment_source(unshaded, code), code.empty() ? "standard" : "custom")) return p;
    if (key.empty() || key == "fog\n") return nullptr;
    failed_programs[key] = true;
    return fallback();
  }

  // The standard program for balls drawn as discs, or as specks: programs
  // of their own, so that other draws do not carry their work.
  enum class Round { DISC, SPECK };
  Program* round_program(Round kind, bool unshaded) {
    const int k = kind == Round::DISC ? 0 : 1, u = unshaded ? 1 : 0, g = fog_frame ? 1 : 0;
    Program*& out = round_programs[k][u][g];
    if (out || round_failed[k][u][g]) return out;
    const std::string name =
        std::string(fog_frame ? "fogged " : "") + (unshaded ? "" : "lit ") + (k == 0 ? "ball disc" : "speck");
    const std::string define = k == 0 ? "#define BALL_DISC 1\n" : "#define BALL_SPECK 1\n";
    // Keyed so that no material's code can name it.
    out = linked("\x01" + name, define + VERTEX_SHADER, define + fragment_source(unshaded, ""), name);
    round_failed[k][u][g] = !out;
    return out;
  }
  Program* round_programs[2][2][2] = {};  // [disc, speck][lit, unshaded][clear, fog]
  bool round_failed[2][2][2] = {};
  // Whether the view being drawn has fog: its programs are made with it or
  // without, as a uniform choice costs software GL both ways on every pixel.
  bool fog_frame = false;

  std::string fragment_source(bool unshaded, const std::string& code) const {
    std::string fs = fog_frame ? "#define FOG 1\n" : "";
    fs += FRAGMENT_HEAD;
    if (unshaded) fs += "#define MATERIAL_UNSHADED 1\n";
    if (!code.empty()) fs += "#define CUSTOM_SURFACE 1\n#line 1\n" + code + "\n";
    return fs + FRAGMENT_MAIN;
  }

  // Links and keeps a program under `key`; null when it fails.
  Program* linked(const std::string& key, const std::string& vs, const std::string& fs, const std::string& what) {
    Program p;
    if (!link(p, vs, fs, what)) return nullptr;
    return &programs.emplace(key, std::move(p)).first->second;
  }

  GpuMesh* gpu_mesh(const std::shared_ptr<Mesh>& mesh) {
    const Mesh* raw = mesh.get();
    if (is_dynamic_kind(mesh->kind)) {
      // Line strips and triangle lists change (trails): re-upload on change.
      std::size_t h = mesh->points.size() * 31 + mesh->colors.size();
      for (auto& p : mesh->points) h = h * 1000003u ^ std::hash<float>()(p.x + 3.1f * p.y + 7.3f * p.z);
      for (auto& c : mesh->colors) h = h * 1000003u ^ std::hash<float>()(c.r + 3.1f * c.g + 7.3f * c.b + 11.0f * c.a);
      auto& ref = mesh_refs[raw];
      GpuMesh& gm = dynamic_meshes[raw];
      if (ref.mesh.lock() != mesh || ref.points_hash != h || !gm.vao) {
        ref.mesh = mesh;
        ref.points_hash = h;
        gm.upload(build_mesh_geometry(*mesh), true);
      }
      return &gm;
    }
    auto it = mesh_refs.find(raw);
    if (it != mesh_refs.end() && it->second.gpu && it->second.shape == MeshShape(*mesh) && it->second.mesh.lock() == mesh)
      return it->second.gpu;
    GpuMesh* gpu = shared_mesh(mesh_key(*mesh), *mesh);
    mesh_refs.insert_or_assign(raw, MeshRef{mesh, MeshShape(*mesh), gpu, 0});
    return gpu;
  }

  // The geometry of `m`, built and uploaded the first time its key is seen.
  GpuMesh* shared_mesh(const std::string& key, const Mesh& m) {
    auto git = meshes.find(key);
    if (git == meshes.end()) {
      git = meshes.emplace(key, GpuMesh{}).first;
      git->second.upload(build_mesh_geometry(m), false);
      ++stats->meshes_built;
    }
    return &git->second;
  }

  // Flat-coloured balls (glows, sparks, smoke: unshaded, see-through, no
  // texture or shader of their own) look the same as the disc of their
  // outline, at a tenth of the vertices, which software GL transforms on one
  // thread. Not for a camera inside or near the ball, squashed balls, or
  // both faces drawn. An opaque ball writes depth, where a disc would cut
  // into what it touches differently, and a lit one shades by the ball's
  // normal but shows no more than its outline: those only as specks of a
  // few pixels.
  std::map<std::pair<int, float>, GpuMesh> discs;
  static constexpr float SPECK_PIXELS = 4.0f;  // the ball's radius on screen
  static bool round_ball(const Mesh& mesh, const Material& mat, const glm::mat4& model, const glm::vec3& cam_pos,
                         bool ortho, float pixels) {
    if (mesh.kind != Mesh::Kind::SPHERE || std::abs(mesh.height - 2.0f * mesh.radius) > 1e-4f * mesh.radius ||
        mesh.radius <= 0.0f)
      return false;
    const float widest =
        mat.unshaded && (mat.transparent || mat.additive) ? std::numeric_limits<float>::infinity() : SPECK_PIXELS;
    if (!(pixels < widest) || !mat.shader_code.empty() || mat.albedo_texture || mat.cull_disabled || mat.cull_front ||
        mat.billboard || mat.no_depth_test)
      return false;
    const float sx = glm::length(glm::vec3(model[0])), sy = glm::length(glm::vec3(model[1])),
                sz = glm::length(glm::vec3(model[2]));
    if (std::max({sx, sy, sz}) > std::min({sx, sy, sz}) * 1.001f) return false;
    if (!ortho && glm::distance(cam_pos, glm::vec3(model[3])) < 2.0f * mesh.radius * sx) return false;
    return true;
  }

  GpuMesh* ball_disc(const Mesh& mesh, const Material& mat, const glm::mat4& model, const glm::vec3& cam_pos,
                     bool ortho, float pixels) {
    if (!round_ball(mesh, mat, model, cam_pos, ortho, pixels) || !round_program(Round::DISC, mat.unshaded))
      return nullptr;
    Mesh m = mesh;
    coarsen(m, round_detail(pixels));
    const int segs = std::max(3, m.radial_segments);
    auto [it, fresh] = discs.try_emplace({segs, mesh.radius});
    if (fresh) {
      MeshGeometry g;
      g.vertices.push_back({glm::vec3(0.0f), {0, 0, 1}, {0.5f, 0.5f}});
      for (int i = 0; i < segs; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segs);
        const glm::vec2 p(std::cos(a), std::sin(a));
        g.vertices.push_back({glm::vec3(p * mesh.radius, 0.0f), {0, 0, 1}, p * 0.5f + 0.5f});
        g.indices.insert(g.indices.end(),
                         {0u, static_cast<uint32_t>(i + 1), static_cast<uint32_t>((i + 1) % segs + 1)});
      }
      it->second.upload(g, false);
      it->second.ball_radius = mesh.radius;
      ++stats->meshes_built;
    }
    return &it->second;
  }

  static float max_scale(const glm::mat4& x) {
    return std::max({glm::length(glm::vec3(x[0])), glm::length(glm::vec3(x[1])), glm::length(glm::vec3(x[2]))});
  }

  static bool is_round(Mesh::Kind k) {
    return k == Mesh::Kind::SPHERE || k == Mesh::Kind::CAPSULE || k == Mesh::Kind::CYLINDER || k == Mesh::Kind::TORUS;
  }

  // Round primitives a few pixels across are drawn with fewer segments: the
  // picture is the same and the vertex work, which software GL does on one
  // thread, a fraction of it. `pixels` is the radius on screen. With the
  // usual 32 segments, the first two levels keep the outline within 0.7 of
  // a pixel of the true circle (16 segments under 32 pixels, 8 under 9).
  // Most of a fight's spark, smoke and engine-trail particles are under one
  // and a half pixels. Under the camera above, a ball's outline is its
  // equator, so one that small keeps its eight segments with two rings (the
  // shading across its few pixels hardly changes); one under half a pixel
  // lights one pixel or none, whatever its faces, so it gets the fewest.
  static int round_detail(float pixels) {
    return pixels < 0.5f ? 4 : pixels < 1.5f ? 3 : pixels < 9.0f ? 2 : pixels < 32.0f ? 1 : 0;
  }

  // A torus's tube is far thinner than its ring: the tube gets the detail
  // of its own width on screen (a torus's rings go round the tube).
  static int tube_detail(const Mesh& m, float pixels) {
    const float share = std::abs(m.outer_radius - m.inner_radius) * 0.5f / std::max(std::abs(m.outer_radius), 1e-6f);
    return std::max(round_detail(pixels), round_detail(pixels * share));
  }

  // Returns whether `m` changed. `tube` is a torus's tube detail.
  static bool coarsen(Mesh& m, int detail, int tube = -1) {
    if (!is_round(m.kind)) return false;
    // By level: the cut in segments and rings, and the least of each.
    static constexpr struct { int cut, segments, rings; } LEVELS[] = {{2, 8, 4}, {4, 8, 4}, {8, 8, 2}, {8, 4, 2}};
    auto cut = [](int n, int level, int least) {
      return level == 0 ? n : std::min(n, std::max(least, n / LEVELS[level - 1].cut));
    };
    const bool torus = m.kind == Mesh::Kind::TORUS;
    const int segments = cut(m.radial_segments, detail, detail ? LEVELS[detail - 1].segments : 0);
    // A tube keeps four sides: fewer lay it flat.
    const int rings =
        torus ? cut(m.rings, std::max(detail, tube), 4) : cut(m.rings, detail, detail ? LEVELS[detail - 1].rings : 0);
    if (segments == m.radial_segments && rings == m.rings) return false;
    m.radial_segments = segments;
    m.rings = rings;
    return true;
  }

  // A merged model (a ship: dozens of parts) is coarsened part by part, each
  // by its own size on screen.
  GpuMesh* coarse_merged(const Mesh& mesh, float pixels_bound) {
    const float per_unit = pixels_bound / std::max(merged_bound(mesh), 1e-6f);
    Mesh coarse = mesh;
    bool changed = false;
    for (MeshPart& part : coarse.parts) {
      if (!part.mesh || !is_round(part.mesh->kind)) continue;
      const float scale = max_scale(part.transform);
      Mesh p = *part.mesh;
      const float px = mesh_radius(p) * scale * per_unit;
      if (!coarsen(p, round_detail(px), p.kind == Mesh::Kind::TORUS ? tube_detail(p, px) : -1)) continue;
      part.mesh = std::make_shared<const Mesh>(std::move(p));
      changed = true;
    }
    if (!changed) return nullptr;
    return shared_mesh(mesh_key(mesh) + "|" + std::to_string(pixels_bound), coarse);
  }

  GpuMesh* gpu_mesh(const std::shared_ptr<Mesh>& mesh, float pixels) {
    GpuMesh* full = gpu_mesh(mesh);
    const Mesh::Kind k = mesh->kind;
    int slot = -1;
    if (k == Mesh::Kind::MERGED) {
      for (int i = 0; i < MERGED_LEVELS && slot < 0; ++i)
        if (pixels < MERGED_LEVEL_PIXELS[i]) slot = i;
    } else if (is_round(k)) {
      slot = round_detail(pixels) - 1;
    }
    const int tube = k == Mesh::Kind::TORUS ? tube_detail(*mesh, pixels) : 0;
    if (slot < 0 && tube == 0) return full;
    Lod& lod = lods[mesh.get()];
    const MeshShape shape(*mesh);
    if (!(lod.shape == shape) || lod.merged_id != mesh->merged_id) lod = Lod{shape, mesh->merged_id, {}, {}};
    if (k == Mesh::Kind::TORUS) {
      GpuMesh*& out = lod.torus[slot + 1][tube];
      if (!out) {
        Mesh coarse = *mesh;
        out = coarsen(coarse, slot + 1, tube) ? shared_mesh(mesh_key(coarse), coarse) : full;
      }
      return out;
    }
    GpuMesh*& out = lod.gpu[slot];
    if (!out) {
      if (k == Mesh::Kind::MERGED) {
        out = coarse_merged(*mesh, MERGED_LEVEL_PIXELS[slot]);
        return out ? out : (out = full);
      }
      Mesh coarse = *mesh;
      if (!coarsen(coarse, slot + 1)) return out = full;
      out = shared_mesh(mesh_key(coarse), coarse);
    }
    return out;
  }

  static float mesh_radius(const Mesh& m) {
    switch (m.kind) {
      case Mesh::Kind::SPHERE:
      case Mesh::Kind::CAPSULE: return std::max(m.radius, m.height * 0.5f);
      case Mesh::Kind::CYLINDER: return std::max({m.top_radius, m.bottom_radius, m.height * 0.5f});
      case Mesh::Kind::TORUS: return m.outer_radius;
      default: return 1e9f;
    }
  }

  // The radius of a sphere about the origin that holds every vertex.
  static float bound_radius(const Mesh& m) {
    switch (m.kind) {
      case Mesh::Kind::BOX:
      case Mesh::Kind::PRISM: return 0.5f * glm::length(m.size);
      case Mesh::Kind::QUAD: return 0.5f * glm::length(glm::vec2(m.size));
      case Mesh::Kind::CAPSULE: return m.radius + m.height * 0.5f;
      case Mesh::Kind::CYLINDER: return glm::length(glm::vec2(std::max(m.top_radius, m.bottom_radius), m.height * 0.5f));
      case Mesh::Kind::MERGED: {
        float r = 0.0f;
        for (const MeshPart& part : m.parts) {
          if (!part.mesh || part.mesh->kind == Mesh::Kind::MERGED) continue;
          r = std::max(r, glm::length(glm::vec3(part.transform[3])) + bound_radius(*part.mesh) * max_scale(part.transform));
        }
        return r;
      }
      case Mesh::Kind::LINE_STRIP:
      case Mesh::Kind::LINES:
      case Mesh::Kind::TRIANGLES: {
        float r = 0.0f;
        for (const glm::vec3& p : m.points) r = std::max(r, glm::length(p));
        return r;
      }
      default: return mesh_radius(m);
    }
  }

  // A merged model's bound, measured once: it never changes.
  float merged_bound(const Mesh& m) {
    auto it = merged_radius.find(m.merged_id);
    if (it == merged_radius.end()) it = merged_radius.emplace(m.merged_id, bound_radius(m)).first;
    return it->second;
  }
  // The radius the level of detail reads.
  float lod_radius(const Mesh& m) { return m.kind == Mesh::Kind::MERGED ? merged_bound(m) : mesh_radius(m); }

  struct Lights {
    std::vector<glm::vec3> omni_pos, omni_color;
    std::vector<float> omni_range, omni_atten;
    std::vector<glm::vec3> dir_dir, dir_color;
  };
  struct View {
    std::vector<MeshInstance*> meshes;
    std::vector<Particles3D*> particles;
    std::vector<OmniLight*> omnis;
    std::vector<DirectionalLight*> dirs;
    Camera3D* camera = nullptr;
    Camera3D* first_camera = nullptr;
    WorldEnvironment* env = nullptr;
    std::vector<SubViewport*> viewports;
  };

  void collect(Node* n, View& v, bool is_root) {
    using Kind = Node::DrawKind;
    const Kind kind = n->get_draw_kind();
    if (kind == Kind::SUB_VIEWPORT && !is_root) {
      v.viewports.push_back(static_cast<SubViewport*>(n));
      return;
    }
    // Hidden 3D nodes hide their subtree.
    if (n->is_3d() && !static_cast<Node3D*>(n)->visible) return;
    switch (kind) {
      case Kind::MESH:
        if (auto* mi = static_cast<MeshInstance*>(n); mi->mesh) v.meshes.push_back(mi);
        break;
      case Kind::PARTICLES:
        v.particles.push_back(static_cast<Particles3D*>(n));
        break;
      case Kind::OMNI_LIGHT:
        // A dark light adds nothing and must not take a lit one's place.
        if (auto* o = static_cast<OmniLight*>(n); o->energy > 0.0f) v.omnis.push_back(o);
        break;
      case Kind::DIRECTIONAL_LIGHT:
        v.dirs.push_back(static_cast<DirectionalLight*>(n));
        break;
      case Kind::CAMERA: {
        auto* c = static_cast<Camera3D*>(n);
        if (c->current && !v.camera) v.camera = c;
        if (!v.first_camera) v.first_camera = c;
        break;
      }
      case Kind::ENVIRONMENT:
        if (!v.env) v.env = static_cast<WorldEnvironment*>(n);
        break;
      default:
        break;
    }
    for (Node* k : n->get_children()) collect(k, v, false);
  }

  void simulate(Emitter& em, Particles3D& p, float dt, Random& rng) {
    const int amount = std::max(1, p.amount);
    const double life = std::max(0.01, p.lifetime);
    if (p.restart_count != em.restart_seen) {
      em.restart_seen = p.restart_count;
      em.cycle_time = 0.0;
      em.emitted_in_cycle = 0;
      em.one_shot_done = false;
      em.particles.clear();
    }
    glm::mat4 xf = p.get_global_transform();
    // Age and move the live ones.
    for (auto& q : em.particles) {
      q.age += dt;
      q.vel += p.gravity * dt;
      if (p.damping > 0.0f) {
        float sp = glm::length(q.vel);
        if (sp > 0.0f) q.vel *= std::max(0.0f, sp - p.damping * dt) / sp;
      }
      q.pos += q.vel * dt;
    }
    std::erase_if(em.particles, [](const Particle& q) { return q.age >= q.life; });
    if (!p.emitting || em.one_shot_done) return;
    // Each cycle of `lifetime` emits `amount`, spread over (1 - explosiveness).
    em.cycle_time += dt;
    const double window = life * (1.0 - std::clamp(static_cast<double>(p.explosiveness), 0.0, 1.0));
    while (true) {
      int due = window <= 1e-9 ? amount
                               : std::min(amount, static_cast<int>(std::floor(em.cycle_time / window * amount)) + 1);
      for (; em.emitted_in_cycle < due && static_cast<int>(em.particles.size()) < amount * 2; ++em.emitted_in_cycle) {
        if (p.amount_ratio < 1.0f && rng.randf() >= std::max(0.0f, p.amount_ratio)) continue;
        Particle q;
        glm::vec3 dir = glm::length(p.direction) > 0.0f ? glm::normalize(p.direction) : glm::vec3(0, 1, 0);
        float spread = glm::radians(std::clamp(p.spread, 0.0f, 180.0f));
        float cos_t = 1.0f - static_cast<float>(rng.randf()) * (1.0f - std::cos(spread));
        float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
        float phi = static_cast<float>(rng.randf()) * 6.2831853f;
        glm::vec3 t1 = std::abs(dir.y) < 0.99f ? glm::normalize(glm::cross(dir, glm::vec3(0, 1, 0)))
                                               : glm::vec3(1, 0, 0);
        glm::vec3 t2 = glm::cross(dir, t1);
        glm::vec3 d = dir * cos_t + (t1 * std::cos(phi) + t2 * std::sin(phi)) * sin_t;
        float speed = p.initial_velocity_min +
                      static_cast<float>(rng.randf()) * (p.initial_velocity_max - p.initial_velocity_min);
        glm::vec3 offset(0.0f);
        if (p.emission_sphere_radius > 0.0f) {
          glm::vec3 r(rng.randf() * 2 - 1, rng.randf() * 2 - 1, rng.randf() * 2 - 1);
          if (glm::length(r) > 0.0f) offset = glm::normalize(r) * p.emission_sphere_radius * static_cast<float>(rng.randf());
        } else {
          offset = glm::vec3(rng.randf() * 2 - 1, rng.randf() * 2 - 1, rng.randf() * 2 - 1) * p.emission_box;
        }
        if (p.local_coords) {
          q.pos = offset;
          q.vel = d * speed;
        } else {
          q.pos = glm::vec3(xf * glm::vec4(offset, 1.0f));
          q.vel = glm::mat3(xf) * (d * speed);
        }
        q.life = static_cast<float>(life);
        q.scale = p.scale_min + static_cast<float>(rng.randf()) * (p.scale_max - p.scale_min);
        em.particles.push_back(q);
      }
      if (em.cycle_time < life) break;
      em.cycle_time -= life;
      em.emitted_in_cycle = 0;
      if (p.one_shot) {
        em.one_shot_done = true;
        p.emitting = false;
        break;
      }
    }
  }

  // The lights of the view, gathered once per frame and set on each program.
  struct LightSet {
    int omni = 0, dir = 0;
    glm::vec3 omni_pos[MAX_OMNI], omni_color[MAX_OMNI];
    float omni_range[MAX_OMNI], omni_atten[MAX_OMNI];
    glm::vec3 dir_dir[MAX_DIRECTIONAL], dir_color[MAX_DIRECTIONAL];
  };
  static LightSet gather_lights(const View& v) {
    LightSet l;
    for (OmniLight* o : v.omnis) {
      if (l.omni >= MAX_OMNI) break;
      l.omni_pos[l.omni] = o->get_global_position();
      l.omni_color[l.omni] = o->color * o->energy;
      l.omni_range[l.omni] = std::max(0.001f, o->range);
      l.omni_atten[l.omni] = o->attenuation;
      ++l.omni;
    }
    for (DirectionalLight* d : v.dirs) {
      if (l.dir >= MAX_DIRECTIONAL) break;
      l.dir_dir[l.dir] = -glm::normalize(glm::vec3(d->get_global_transform()[2]));
      l.dir_color[l.dir] = d->color * d->energy;
      ++l.dir;
    }
    return l;
  }

  void set_lights(Program& pr, const LightSet& l) {
    if (l.omni > 0) {
      glUniform3fv(pr.loc("u_omni_pos[0]"), l.omni, glm::value_ptr(l.omni_pos[0]));
      glUniform3fv(pr.loc("u_omni_color[0]"), l.omni, glm::value_ptr(l.omni_color[0]));
      glUniform1fv(pr.loc("u_omni_range[0]"), l.omni, l.omni_range);
      glUniform1fv(pr.loc("u_omni_atten[0]"), l.omni, l.omni_atten);
    }
    glUniform1i(pr.loc("u_omni_count"), l.omni);
    if (l.dir > 0) {
      glUniform3fv(pr.loc("u_dir_dir[0]"), l.dir, glm::value_ptr(l.dir_dir[0]));
      glUniform3fv(pr.loc("u_dir_color[0]"), l.dir, glm::value_ptr(l.dir_color[0]));
    }
    glUniform1i(pr.loc("u_dir_count"), l.dir);
  }

  void set_material(Program& pr, const Material& m) {
    glUniform4fv(pr.loc("u_albedo"), 1, glm::value_ptr(m.albedo_color));
    glm::vec3 em = m.emission_enabled ? m.emission * m.emission_energy : glm::vec3(0.0f);
    glUniform3fv(pr.loc("u_emission"), 1, glm::value_ptr(em));
    glUniform1f(pr.loc("u_metallic"), m.metallic);
    glUniform1f(pr.loc("u_roughness"), m.roughness);
    glUniform1i(pr.loc("u_unshaded"), m.unshaded ? 1 : 0);
    GLuint tex = textures.get(m.albedo_texture);
    glUniform1i(pr.loc("u_use_texture"), tex ? 1 : 0);
    if (tex) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, tex);
      glUniform1i(pr.loc("u_texture"), 0);
    }
    for (auto& [name, value] : m.uniforms) {
      GLint l = pr.loc(name);
      if (l < 0) continue;
      std::visit(
          [&](auto&& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, float>) glUniform1f(l, v);
            else if constexpr (std::is_same_v<T, int>) glUniform1i(l, v);
            else if constexpr (std::is_same_v<T, glm::vec2>) glUniform2fv(l, 1, glm::value_ptr(v));
            else if constexpr (std::is_same_v<T, glm::vec3>) glUniform3fv(l, 1, glm::value_ptr(v));
            else glUniform4fv(l, 1, glm::value_ptr(v));
          },
          value);
    }
    // Blending and depth.
    glUniform1i(pr.loc("u_opaque_alpha"), layer_pass && !m.additive && !m.transparent ? 1 : 0);
    if (m.additive) {
      glEnable(GL_BLEND);
      if (layer_pass)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glDepthMask(GL_FALSE);
    } else if (m.transparent) {
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    if (m.cull_disabled || m.billboard) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(m.cull_front ? GL_FRONT : GL_BACK);
    }
    if (m.no_depth_test) glDisable(GL_DEPTH_TEST);
    else glEnable(GL_DEPTH_TEST);
  }

  // --- one view, pass by pass ---------------------------------------------------

  // The camera, lights and environment one view is drawn with.
  struct Frame {
    View nodes;
    glm::mat4 view{1.0f}, proj{1.0f}, cam_xf{1.0f};
    glm::vec3 cam_pos{0.0f};
    glm::vec3 ambient{0.2f};
    LightSet lights;
    glm::ivec2 px{1};
    float time = 0.0f;
    float focal = 1.0f;   // pixels per unit at unit distance (perspective) or anywhere (orthogonal)
    bool ortho = false;
    // Radius in pixels of a world radius at view depth `view_z`.
    float pixels(float radius, float view_z) const {
      const float dist = ortho ? 1.0f : std::max(-view_z, 0.01f);
      return radius * focal / dist;
    }
    glm::vec4 planes[6];  // of the view's frustum, facing in
    // Whether any of the ball at `c` of radius `r` lies in view.
    bool sees(const glm::vec3& c, float r) const {
      for (const glm::vec4& p : planes)
        if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
      return true;
    }
  };

  // A material's look this frame: materials equal in every field that
  // reaches the GPU share one, so their meshes can share draw calls.
  struct Look {
    const Material* mat = nullptr;
    Program* program = nullptr;
    std::size_t hash = 0;
  };
  static std::size_t hash_material(const Material& m) {
    std::size_t h = 1469598103934665603ull;
    auto mix = [&](float f) { h = (h ^ std::hash<float>()(f)) * 1099511628211ull; };
    for (int k = 0; k < 4; ++k) mix(m.albedo_color[k]);
    for (int k = 0; k < 3; ++k) mix(m.emission[k]);
    mix(m.emission_energy);
    mix(m.metallic);
    mix(m.roughness);
    h = (h ^ std::hash<const void*>()(m.albedo_texture.get())) * 1099511628211ull;
    const unsigned flags = m.emission_enabled | m.transparent << 1 | m.unshaded << 2 | m.additive << 3 |
                           m.cull_disabled << 4 | m.no_depth_test << 5 | m.billboard << 6 | m.cull_front << 7;
    h = (h ^ (flags | static_cast<std::size_t>(static_cast<unsigned>(m.render_priority)) << 8)) * 1099511628211ull;
    h = (h ^ m.uniforms.size()) * 1099511628211ull;
    return h;
  }
  static bool same_look(const Look& a, const Look& b) {
    if (a.mat == b.mat) return true;
    if (a.hash != b.hash || a.program != b.program) return false;
    const Material& x = *a.mat;
    const Material& y = *b.mat;
    return x.albedo_color == y.albedo_color && x.albedo_texture == y.albedo_texture &&
           x.emission_enabled == y.emission_enabled && x.emission == y.emission &&
           x.emission_energy == y.emission_energy && x.metallic == y.metallic && x.roughness == y.roughness &&
           x.transparent == y.transparent && x.unshaded == y.unshaded && x.additive == y.additive &&
           x.cull_disabled == y.cull_disabled && x.cull_front == y.cull_front && x.no_depth_test == y.no_depth_test &&
           x.billboard == y.billboard && x.render_priority == y.render_priority && x.uniforms == y.uniforms;
  }
  std::unordered_map<const Material*, Look> looks;  // this frame's
  const Look* look_of(const Material* m) {
    auto [it, fresh] = looks.try_emplace(m);
    if (fresh) it->second = Look{m, program_for(m), hash_material(*m)};
    return &it->second;
  }

  // One mesh drawn somewhere: its own instance data until the batches are laid out.
  struct Item {
    GpuMesh* mesh;
    const Look* look;
    Instance inst;
    float depth;  // view z: more negative is farther
  };
  // Draws of one look and mesh in one call: instances [first, first + count)
  // of the frame's instance buffer, or indices of the frame's billboard
  // geometry when `mesh` is null.
  struct Batch {
    GpuMesh* mesh = nullptr;
    const Look* look = nullptr;
    std::size_t first = 0, count = 0;
    float depth = 0.0f;
    bool speck = false;  // the quads are specks, rounded by their program
  };
  // Billboard quads in world space, an emitter's, four vertices each; or one
  // speck's triangle. `count` vertices from `first` in the frame's quad
  // vertices.
  struct Quads {
    const Look* look;
    std::size_t first, count;
    float depth;
    bool speck = false;
  };
  // Kept from frame to frame and cleared, so that a fight's thousands of
  // specks grow no vectors anew.
  struct DrawLists {
    std::vector<Item> opaque, blended;
    std::vector<Quads> quads, opaque_quads;  // blended and opaque
    std::vector<Vertex> quad_vertices;
    std::vector<uint32_t> quad_indices;  // into quad_vertices, batch by batch
    std::vector<Batch> opaque_batches, blended_batches;
    std::vector<Instance> instances;
    void clear() {
      opaque.clear();
      blended.clear();
      quads.clear();
      opaque_quads.clear();
      quad_vertices.clear();
      quad_indices.clear();
      opaque_batches.clear();
      blended_batches.clear();
      instances.clear();
    }
  };
  DrawLists view_lists, view_backdrop;

  Frame setup_frame(Node* root, glm::ivec2 px, float time) {
    Frame f;
    collect(root, f.nodes, true);
    const View& v = f.nodes;
    Camera3D* cam = v.camera ? v.camera : v.first_camera;
    f.cam_xf = cam ? cam->get_global_transform() : glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 10));
    if (cam) f.cam_xf = glm::translate(glm::mat4(1.0f), cam->shake_offset) * f.cam_xf;
    f.view = glm::inverse(f.cam_xf);
    float aspect = static_cast<float>(px.x) / static_cast<float>(std::max(1, px.y));
    if (cam && cam->projection == Camera3D::Projection::ORTHOGONAL) {
      float h = cam->size * 0.5f;
      f.proj = glm::ortho(-h * aspect, h * aspect, -h, h, cam->near_plane, cam->far_plane);
      f.ortho = true;
      f.focal = static_cast<float>(px.y) / std::max(1e-3f, cam->size);
    } else {
      f.focal = static_cast<float>(px.y) * 0.5f / std::tan(glm::radians(cam ? cam->fov : 70.0f) * 0.5f);
      f.proj = glm::perspective(glm::radians(cam ? cam->fov : 70.0f), aspect, cam ? cam->near_plane : 0.05f,
                                cam ? cam->far_plane : 4000.0f);
    }
    f.cam_pos = glm::vec3(f.cam_xf[3]);
    const glm::mat4 m = glm::transpose(f.proj * f.view);  // its rows as columns
    for (int i = 0; i < 3; ++i) {
      f.planes[2 * i] = m[3] + m[i];
      f.planes[2 * i + 1] = m[3] - m[i];
    }
    for (glm::vec4& p : f.planes) p /= std::max(glm::length(glm::vec3(p)), 1e-12f);
    f.ambient = v.env ? v.env->ambient_color * v.env->ambient_energy : glm::vec3(0.2f);
    f.lights = gather_lights(v);
    f.px = px;
    f.time = time;
    return f;
  }

  static glm::vec4 background_of(const Frame& f) {
    return f.nodes.env ? f.nodes.env->background_color : glm::vec4(0.0f, 0.0f, 0.02f, 1.0f);
  }

  void clear_target(const Frame& f, Target& out, bool transparent_bg) {
    out.ensure(f.px, true, true);
    glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
    glViewport(0, 0, f.px.x, f.px.y);
    glm::vec4 bg = transparent_bg ? glm::vec4(0.0f) : background_of(f);
    glClearColor(bg.r, bg.g, bg.b, bg.a);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  }

  static Instance instance(const glm::mat4& model, glm::vec4 tint) {
    return Instance{model, glm::transpose(glm::inverse(glm::mat3(model))), tint};
  }

  // A ball of a few pixels, as the triangle around its outline, facing the
  // screen at the ball's nearest point; its program rounds it and shades it
  // by the ball's normal. All specks of a look share one draw: as discs,
  // each cost software GL's vertex stage a pass of its own, and a quad a
  // vertex and a triangle more than the triangle.
  bool add_speck(DrawLists& lists, const Frame& f, const Mesh& mesh, const Look* look, const glm::mat4& model, float z,
                 float pixels, const glm::vec4& tint) {
    const Material& mat = *look->mat;
    if (!(pixels < SPECK_PIXELS) || !round_ball(mesh, mat, model, f.cam_pos, f.ortho, pixels) ||
        !round_program(Round::SPECK, mat.unshaded))
      return false;
    const glm::vec3 c(model[3]);
    const float r = mesh.radius * glm::length(glm::vec3(model[0]));
    glm::vec3 to_eye = glm::normalize(glm::vec3(f.cam_xf[2]));
    float k = 1.0f;
    if (!f.ortho) {
      // The outline's radius, seen from the nearest point (as for discs).
      const float d = std::max(glm::distance(f.cam_pos, c), r * 1.001f);
      to_eye = (f.cam_pos - c) / d;
      k = (d - r) / std::sqrt(d * d - r * r);
    }
    const glm::vec3 at = c + to_eye * r;
    const glm::vec3 rx = glm::vec3(f.cam_xf[0]) * (r * k), uy = glm::vec3(f.cam_xf[1]) * (r * k);
    auto& out = lists.quad_vertices;
    const std::size_t first = out.size();
    // Corners at twice the radius, counter-clockwise on screen; the program
    // reads the offset from the centre as uv * 2 - 1, up as -y.
    constexpr float H = 0.8660254f;  // sqrt(3) / 2
    out.push_back({at + uy * 2.0f, to_eye, {0.5f, -0.5f}, tint});
    out.push_back({at - rx * (2.0f * H) - uy, to_eye, {0.5f - H, 1.0f}, tint});
    out.push_back({at + rx * (2.0f * H) - uy, to_eye, {0.5f + H, 1.0f}, tint});
    (mat.transparent || mat.additive ? lists.quads : lists.opaque_quads).push_back(Quads{look, first, 3, z, true});
    return true;
  }

  // See-through with nothing left to see: its own shader alone could raise
  // the alpha again.
  static bool faded_out(const Material& m) {
    return (m.transparent || m.additive) && m.albedo_color.a <= 0.0f && m.shader_code.empty();
  }

  // Backdrop meshes go to `backdrop` when it is given, else with the rest.
  void gather_meshes(const Frame& f, DrawLists& lists, DrawLists* backdrop) {
    static const Material default_material;
    for (MeshInstance* mi : f.nodes.meshes) {
      if (!mi->is_visible_in_tree()) continue;
      DrawLists& into = mi->backdrop && backdrop ? *backdrop : lists;
      const Look* look = look_of(mi->material ? mi->material.get() : &default_material);
      if (faded_out(*look->mat)) continue;
      glm::mat4 model = mi->get_global_transform();
      const float z = (f.view * model[3]).z;
      const Mesh& mesh = *mi->mesh;
      const float scale = max_scale(model);
      // Out of view, it costs nothing (its shader only colours it in).
      const float reach = mesh.kind == Mesh::Kind::MERGED ? merged_bound(mesh) : bound_radius(mesh);
      if (!f.sees(glm::vec3(model[3]), reach * scale)) continue;
      const float px = f.pixels(lod_radius(mesh) * scale, z);
      // Specks stay out of the backdrop, whose kept layer tracks meshes alone.
      if (&into == &lists && add_speck(lists, f, mesh, look, model, z, px, glm::vec4(1.0f))) continue;
      GpuMesh* gm = ball_disc(mesh, *look->mat, model, f.cam_pos, f.ortho, px);
      Item it{gm ? gm : gpu_mesh(mi->mesh, px), look, instance(model, glm::vec4(1.0f)), z};
      (look->mat->transparent || look->mat->additive ? into.blended : into.opaque).push_back(it);
    }
  }

  // Steps every emitter; billboard quads become world-space geometry, mesh
  // particles become items like any mesh.
  void gather_particles(const Frame& f, DrawLists& lists) {
    static const Material particle_material = [] {
      Material m;
      m.unshaded = true;
      m.transparent = true;
      return m;
    }();
    const glm::vec3 right(f.view[0][0], f.view[1][0], f.view[2][0]);
    const glm::vec3 up(f.view[0][1], f.view[1][1], f.view[2][1]);
    for (Particles3D* p : f.nodes.particles) {
      auto& em = emitters[p];
      if (!em.node) {
        em = Emitter{};
        em.node.reset(p);
        em.restart_seen = p->restart_count;
      }
      simulate(em, *p, sim_dt, tree->random());
      if (em.particles.empty()) continue;
      stats->particles += static_cast<int>(em.particles.size());
      const Look* look = look_of(p->material ? p->material.get() : &particle_material);
      glm::mat4 xf = p->local_coords ? p->get_global_transform() : glm::mat4(1.0f);
      bool billboard_quads = !p->mesh || p->mesh->kind == Mesh::Kind::QUAD;
      glm::vec2 qsize = p->mesh && p->mesh->kind == Mesh::Kind::QUAD ? glm::vec2(p->mesh->size) : glm::vec2(0.2f);
      if (billboard_quads) {
        Quads q{look, lists.quad_vertices.size(), 0, (f.view * glm::vec4(p->get_global_position(), 1.0f)).z};
        auto& out = lists.quad_vertices;
        for (auto& pt : em.particles) {
          glm::vec3 c = glm::vec3(xf * glm::vec4(pt.pos, 1.0f));
          glm::vec4 col = sample_ramp(p->color_ramp, pt.age / pt.life);
          glm::vec3 rx = right * qsize.x * 0.5f * pt.scale, uy = up * qsize.y * 0.5f * pt.scale;
          glm::vec3 n = glm::normalize(f.cam_pos - c);
          out.push_back({c - rx - uy, n, {0, 1}, col});
          out.push_back({c + rx - uy, n, {1, 1}, col});
          out.push_back({c + rx + uy, n, {1, 0}, col});
          out.push_back({c - rx + uy, n, {0, 0}, col});
        }
        q.count = out.size() - q.first;
        lists.quads.push_back(q);
      } else {
        auto& out = look->mat->transparent || look->mat->additive ? lists.blended : lists.opaque;
        for (auto& pt : em.particles) {
          glm::mat4 model = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(xf * glm::vec4(pt.pos, 1.0f))),
                                       glm::vec3(pt.scale));
          const float z = (f.view * model[3]).z;
          const float px = f.pixels(lod_radius(*p->mesh) * std::abs(pt.scale), z);
          const glm::vec4 tint = sample_ramp(p->color_ramp, pt.age / pt.life);
          if (add_speck(lists, f, *p->mesh, look, model, z, px, tint)) continue;
          GpuMesh* gm = ball_disc(*p->mesh, *look->mat, model, f.cam_pos, f.ortho, px);
          out.push_back({gm ? gm : gpu_mesh(p->mesh, px), look, instance(model, tint), z});
        }
      }
    }
  }

  // Opaque items by priority, program and look, so runs of one mesh and look
  // become one instanced draw each.
  void batch_opaque(DrawLists& lists) {
    auto& items = lists.opaque;
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      if (a.look->mat->render_priority != b.look->mat->render_priority)
        return a.look->mat->render_priority < b.look->mat->render_priority;
      if (a.look->program != b.look->program) return a.look->program < b.look->program;
      if (a.look->hash != b.look->hash) return a.look->hash < b.look->hash;
      return a.mesh < b.mesh;
    });
    for (const Item& it : items) {
      Batch* last = lists.opaque_batches.empty() ? nullptr : &lists.opaque_batches.back();
      if (!last || last->mesh != it.mesh || !same_look(*last->look, *it.look))
        last = &lists.opaque_batches.emplace_back(Batch{it.mesh, it.look, lists.instances.size(), 0, it.depth});
      lists.instances.push_back(it.inst);
      ++last->count;
    }
    // Then the opaque quads, a batch for each look.
    auto& quads = lists.opaque_quads;
    std::stable_sort(quads.begin(), quads.end(), [](const Quads& a, const Quads& b) {
      if (a.speck != b.speck) return a.speck < b.speck;
      if (a.look->program != b.look->program) return a.look->program < b.look->program;
      return a.look->hash < b.look->hash;
    });
    for (const Quads& q : quads) {
      Batch* last = lists.opaque_batches.empty() ? nullptr : &lists.opaque_batches.back();
      if (!last || last->mesh || last->speck != q.speck || !same_look(*last->look, *q.look))
        last =
            &lists.opaque_batches.emplace_back(Batch{nullptr, q.look, lists.quad_indices.size(), 0, q.depth, q.speck});
      last->count += append_quads(lists, q);
    }
  }

  // Appends the quads' triangles (a speck is one) to the frame's quad
  // indices; returns the indices added. The vertices stay where they were
  // made.
  static std::size_t append_quads(DrawLists& lists, const Quads& q) {
    auto& out = lists.quad_indices;
    const std::size_t before = out.size();
    if (q.speck) {
      for (std::size_t v = 0; v < q.count; ++v) out.push_back(static_cast<uint32_t>(q.first + v));
      return q.count;
    }
    for (std::size_t v = 0; v < q.count; v += 4) {
      auto base = static_cast<uint32_t>(q.first + v);
      out.insert(out.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return out.size() - before;
  }

  // Blended draws of one mesh and look (or billboards of one look) share a
  // batch, drawn back to front inside it; batches go back to front by their
  // farthest member, higher priority first. Shots and effects lie in the
  // play plane under a camera looking down, so depth order between looks
  // decides little, and a fight of hundreds of shots costs a few dozen calls.
  void batch_blended(DrawLists& lists) {
    struct Group {
      GpuMesh* mesh;
      const Look* look;
      std::vector<std::size_t> members;  // items, or quads when mesh is null
      float depth;
      bool speck;
    };
    std::vector<Group> groups;
    std::unordered_map<std::size_t, std::vector<std::size_t>> by_key;
    auto group_of = [&](GpuMesh* mesh, const Look* look, float depth, bool speck) -> Group& {
      auto& candidates = by_key[look->hash ^ (std::hash<const void*>()(mesh) * 31u) ^ (speck ? 7u : 0u)];
      for (std::size_t g : candidates)
        if (groups[g].mesh == mesh && groups[g].speck == speck && same_look(*groups[g].look, *look)) {
          groups[g].depth = std::min(groups[g].depth, depth);
          return groups[g];
        }
      candidates.push_back(groups.size());
      return groups.emplace_back(Group{mesh, look, {}, depth, speck});
    };
    for (std::size_t i = 0; i < lists.blended.size(); ++i) {
      const Item& it = lists.blended[i];
      group_of(it.mesh, it.look, it.depth, false).members.push_back(i);
    }
    for (std::size_t i = 0; i < lists.quads.size(); ++i) {
      const Quads& q = lists.quads[i];
      group_of(nullptr, q.look, q.depth, q.speck).members.push_back(i);
    }
    auto order = [](const Group& g) { return g.depth - 1e6f * static_cast<float>(g.look->mat->render_priority); };
    std::stable_sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) { return order(a) < order(b); });
    // Back to front inside a group; added light comes out the same in any
    // order. By (depth, member) pairs: a fight's shots make groups of
    // thousands.
    std::vector<std::pair<float, std::size_t>> keyed;
    auto back_to_front = [&](Group& g, auto depth_of) {
      if (g.look->mat->additive || g.members.size() < 2) return;
      keyed.clear();
      for (std::size_t m : g.members) keyed.emplace_back(depth_of(m), m);
      std::sort(keyed.begin(), keyed.end());
      for (std::size_t i = 0; i < keyed.size(); ++i) g.members[i] = keyed[i].second;
    };
    lists.quad_indices.reserve(lists.quad_vertices.size() / 4 * 6);
    for (Group& g : groups) {
      Batch b{g.mesh, g.look, 0, 0, g.depth, g.speck};
      if (g.mesh) {
        back_to_front(g, [&](std::size_t m) { return lists.blended[m].depth; });
        b.first = lists.instances.size();
        for (std::size_t m : g.members) lists.instances.push_back(lists.blended[m].inst);
        b.count = g.members.size();
      } else {
        back_to_front(g, [&](std::size_t m) { return lists.quads[m].depth; });
        b.first = lists.quad_indices.size();
        for (std::size_t m : g.members) b.count += append_quads(lists, lists.quads[m]);
      }
      lists.blended_batches.push_back(b);
    }
  }

  void upload(DrawLists& lists) {
    if (!instance_vbo) glGenBuffers(1, &instance_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    // Orphaned each frame so the driver need not wait for last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lists.instances.size() * sizeof(Instance)), nullptr,
                 GL_STREAM_DRAW);
    if (!lists.instances.empty())
      glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(lists.instances.size() * sizeof(Instance)),
                      lists.instances.data());
    if (!lists.quad_indices.empty())
      particle_batch.upload(lists.quad_vertices, lists.quad_indices, MeshGeometry::Primitive::TRIANGLES, true);
  }

  // Draws batches in order, switching program and material only when they change.
  void draw_batches(const Frame& f, const std::vector<Batch>& batches, const LightSet& lights) {
    Program* current = nullptr;
    const Look* last_look = nullptr;
    for (const Batch& b : batches) {
      const Material& mat = *b.look->mat;
      // Quads face the camera already: a billboard's are drawn as they are.
      Program* pr = b.speck                                ? round_program(Round::SPECK, mat.unshaded)
                    : b.mesh && b.mesh->ball_radius > 0.0f ? round_program(Round::DISC, mat.unshaded)
                    : !b.mesh && mat.billboard             ? program_for(mat.shader_code, mat.unshaded, false)
                                                           : b.look->program;
      if (!pr) continue;
      if (pr != current) {
        current = pr;
        last_look = nullptr;
        glUseProgram(pr->id);
        glUniformMatrix4fv(pr->loc("u_view"), 1, GL_FALSE, glm::value_ptr(f.view));
        const glm::mat4 view_proj = f.proj * f.view;
        glUniformMatrix4fv(pr->loc("u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj));
        glUniformMatrix4fv(pr->loc("u_inv_view"), 1, GL_FALSE, glm::value_ptr(f.cam_xf));
        glUniform3fv(pr->loc("u_camera_pos"), 1, glm::value_ptr(f.cam_pos));
        glUniform1i(pr->loc("u_ortho"), f.ortho ? 1 : 0);
        glUniform3fv(pr->loc("u_ambient"), 1, glm::value_ptr(f.ambient));
        glUniform1f(pr->loc("TIME"), f.time);
        const WorldEnvironment* env = f.nodes.env;
        if (env) {
          glUniform3fv(pr->loc("u_fog_color"), 1, glm::value_ptr(env->fog_color));
          glUniform1f(pr->loc("u_fog_density"), env->fog_density);
        }
        set_lights(*pr, lights);
      }
      if (!last_look || !same_look(*last_look, *b.look)) {
        set_material(*pr, *b.look->mat);
        last_look = b.look;
      }
      if (b.mesh) {
        if (b.mesh->ball_radius > 0.0f) glUniform1f(pr->loc("u_ball_radius"), b.mesh->ball_radius);
        b.mesh->draw_instanced(instance_vbo, b.first, static_cast<GLsizei>(b.count));
      } else {
        last_look = nullptr;
        particle_batch.draw_range(b.first, b.count);
      }
      ++stats->draw_calls;
      stats->instances += static_cast<int>(b.mesh ? b.count : b.count / (b.speck ? 3 : 6));
      const long long vertices = b.mesh ? static_cast<long long>(b.mesh->count) * static_cast<long long>(b.count)
                                        : static_cast<long long>(b.count);
      stats->vertices += vertices;
      unflushed += vertices;
      if (unflushed >= FLUSH_VERTICES) flush();
    }
  }

  // Software GL rasterises what it was sent only at a flush, on threads of
  // its own, while this one goes on sending: a flush every so often lets the
  // two overlap, where one at the end of the frame leaves this thread
  // waiting for all of it. A GPU takes a few flushes a frame in its stride.
  static constexpr long long FLUSH_VERTICES = 100000;
  long long unflushed = 0;
  void flush() {
    if (unflushed == 0) return;
    glFlush();
    unflushed = 0;
  }

  void opaque_pass(const Frame& f, const DrawLists& lists, const LightSet& lights) {
    draw_batches(f, lists.opaque_batches, lights);
    flush();
  }

  void blended_pass(const Frame& f, const DrawLists& lists, const LightSet& lights) {
    draw_batches(f, lists.blended_batches, lights);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
  }

  // Glow at a quarter of the resolution: it is a blur anyway. Leaves the
  // blurred light in bloom_a for the composite.
  void glow_pass(const Frame& f, const Target& scene_t) {
    const WorldEnvironment* env = f.nodes.env;
    float glow = env && env->glow_enabled ? env->glow_intensity * env->glow_strength : 0.0f;
    last_glow = glow;
    if (glow <= 0.0f) return;
    glm::ivec2 small = glm::max(glm::ivec2(1), f.px / 4);
    glBindVertexArray(empty_vao);
    bloom_a.ensure(small, true, false);
    bloom_b.ensure(small, true, false);
    glViewport(0, 0, small.x, small.y);
    glBindFramebuffer(GL_FRAMEBUFFER, bloom_a.fbo);
    glUseProgram(post_bright.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene_t.color);
    glUniform1i(post_bright.loc("u_src"), 0);
    glUniform1f(post_bright.loc("u_threshold"), env->glow_threshold);
    glUniform1f(post_bright.loc("u_bloom"), env->glow_bloom);
    glUniform2f(post_bright.loc("u_texel"), 1.0f / static_cast<float>(f.px.x), 1.0f / static_cast<float>(f.px.y));
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // One wide separable pass: each extra pass costs a full sync on software
    // rasterisers. The taps pair neighbouring texels; spaced any wider they
    // skip texels and a small light blurs into a grid of dots.
    glUseProgram(post_blur.id);
    glUniform1i(post_blur.loc("u_src"), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, bloom_b.fbo);
    glBindTexture(GL_TEXTURE_2D, bloom_a.color);
    glUniform2f(post_blur.loc("u_step"), 1.0f / static_cast<float>(small.x), 0.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, bloom_a.fbo);
    glBindTexture(GL_TEXTURE_2D, bloom_b.color);
    glUniform2f(post_blur.loc("u_step"), 0.0f, 1.0f / static_cast<float>(small.y));
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }

  // What the still part of a backdrop looks like depends on; the same two
  // frames running, its kept layer is shown again.
  struct BackdropState {
    struct Part {
      GpuMesh* mesh = nullptr;
      Program* program = nullptr;
      std::size_t hash = 0;
      Material mat;
      glm::mat4 model{1.0f};
    };
    std::vector<Part> parts;
    glm::mat4 view{1.0f}, proj{1.0f};
    glm::ivec2 px{0};
    glm::vec3 ambient{0.0f};
    int dirs = 0;
    glm::vec3 dir_dir[MAX_DIRECTIONAL], dir_color[MAX_DIRECTIONAL];
    bool fog = false;
    glm::vec3 fog_color{0.0f};
    float fog_density = 0.0f;

    bool operator==(const BackdropState& o) const {
      if (parts.size() != o.parts.size() || view != o.view || proj != o.proj || px != o.px || ambient != o.ambient ||
          dirs != o.dirs || fog != o.fog || fog_color != o.fog_color || fog_density != o.fog_density)
        return false;
      for (int d = 0; d < dirs; ++d)
        if (dir_dir[d] != o.dir_dir[d] || dir_color[d] != o.dir_color[d]) return false;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& a = parts[i];
        const Part& b = o.parts[i];
        if (a.mesh != b.mesh || a.model != b.model ||
            !same_look(Look{&a.mat, a.program, a.hash}, Look{&b.mat, b.program, b.hash}))
          return false;
      }
      return true;
    }
  };
  struct BackdropCache {
    Target picture;
    BackdropState last;
    bool ready = false;  // `picture` holds the layer `last` describes
    void forget() {
      ready = false;
      last = BackdropState{};
    }
  };
  BackdropCache backdrop_cache;

  static bool reads_clock(const Material& m) {
    return m.shader_code.find("time") != std::string::npos || m.shader_code.find("TIME") != std::string::npos;
  }

  // The backdrop's parts that change with the clock (a twinkling sky) are
  // drawn every frame; the rest is kept as a layer over them. That holds
  // only when the live parts are opaque and drawn before all the others.
  static bool splits(const DrawLists& backdrop) {
    bool any_live = false;
    int live_last = std::numeric_limits<int>::min(), still_first = std::numeric_limits<int>::max();
    for (const Item& it : backdrop.blended) {
      if (reads_clock(*it.look->mat)) return false;
      still_first = std::min(still_first, it.look->mat->render_priority);
    }
    for (const Item& it : backdrop.opaque) {
      const int prio = it.look->mat->render_priority;
      if (reads_clock(*it.look->mat)) {
        any_live = true;
        live_last = std::max(live_last, prio);
      } else {
        still_first = std::min(still_first, prio);
      }
    }
    return !any_live || live_last < still_first;
  }

  static BackdropState backdrop_state(const Frame& f, const DrawLists& still) {
    BackdropState st;
    for (const auto* items : {&still.opaque, &still.blended})
      for (const Item& it : *items)
        st.parts.push_back({it.mesh, it.look->program, it.look->hash, *it.look->mat, it.inst.model});
    st.view = f.view;
    st.proj = f.proj;
    st.px = f.px;
    st.ambient = f.ambient;
    st.dirs = f.lights.dir;
    for (int d = 0; d < st.dirs; ++d) {
      st.dir_dir[d] = f.lights.dir_dir[d];
      st.dir_color[d] = f.lights.dir_color[d];
    }
    if (const WorldEnvironment* env = f.nodes.env; env && env->fog_enabled) {
      st.fog = true;
      st.fog_color = env->fog_color;
      st.fog_density = env->fog_density;
    }
    return st;
  }

  // Batches, uploads and draws `lists`: opaque, then blended.
  void draw_lists(const Frame& f, DrawLists& lists, const LightSet& lights) {
    batch_opaque(lists);
    batch_blended(lists);
    upload(lists);
    opaque_pass(f, lists, lights);
    blended_pass(f, lists, lights);
  }

  // Draws the backdrop into `out_scene`. While nothing the still part
  // depends on changes, that part is drawn once more into a layer of its
  // own and from then on laid over the live part instead of drawn. Its
  // depth is cleared after: it lies behind everything.
  void backdrop_pass(const Frame& f, DrawLists& backdrop, Target& out_scene) {
    LightSet lights = f.lights;
    lights.omni = 0;
    BackdropCache& c = backdrop_cache;
    auto draw = [&](DrawLists& l) {
      draw_lists(f, l, lights);
      glEnable(GL_DEPTH_TEST);  // for what follows; the blended pass leaves it off
    };
    if (!splits(backdrop)) {
      c.forget();
      draw(backdrop);
    } else {
      DrawLists live, still;
      for (const Item& it : backdrop.opaque) (reads_clock(*it.look->mat) ? live : still).opaque.push_back(it);
      still.blended = backdrop.blended;
      BackdropState st = backdrop_state(f, still);
      const bool same = st == c.last;
      if (!same) {
        c.last = std::move(st);
        c.ready = false;
      }
      if (!live.opaque.empty()) draw(live);
      if (same && !c.ready) {
        c.picture.ensure(f.px, true, true);
        glBindFramebuffer(GL_FRAMEBUFFER, c.picture.fbo);
        glViewport(0, 0, f.px.x, f.px.y);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        layer_pass = true;
        draw(still);
        layer_pass = false;
        glBindFramebuffer(GL_FRAMEBUFFER, out_scene.fbo);
        c.ready = true;
      }
      if (c.ready) {
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(empty_vao);
        glUseProgram(post_over.id);
        glUniform1i(post_over.loc("u_src"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, c.picture.color);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
      } else {
        draw(still);
      }
    }
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    flush();
  }

  // The view of `root` into `out_scene`: clear, backdrop, opaque, blended,
  // glow. Only the main view keeps a backdrop layer.
  void draw_view(Node* root, Target& out_scene, glm::ivec2 px, bool transparent_bg, float time, bool main_view) {
    looks.clear();
    Frame f = setup_frame(root, px, time);
    fog_frame = f.nodes.env && f.nodes.env->fog_enabled;
    clear_target(f, out_scene, transparent_bg);
    DrawLists& lists = view_lists;
    DrawLists& backdrop = view_backdrop;
    lists.clear();
    backdrop.clear();
    gather_meshes(f, lists, main_view ? &backdrop : nullptr);
    const bool has_backdrop = !backdrop.opaque.empty() || !backdrop.blended.empty();
    if (has_backdrop) {
      backdrop_pass(f, backdrop, out_scene);
    } else if (main_view) {
      backdrop_cache.forget();
    }
    gather_particles(f, lists);
    draw_lists(f, lists, f.lights);
    if (lists.opaque_batches.empty() && lists.blended_batches.empty() && !has_backdrop) {
      last_glow = 0.0f;  // nothing lit: no glow to find
      return;
    }
    glow_pass(f, out_scene);
  }

  // Writes the scene (+ glow) of the last draw_view into the bound framebuffer.
  void composite(const Target& scene_t, glm::ivec2 viewport) {
    glViewport(0, 0, viewport.x, viewport.y);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(empty_vao);
    const bool glow = last_glow > 0.0f;
    Program& pr = post_composite[glow ? 1 : 0][scene_t.size == viewport ? 1 : 0];
    glUseProgram(pr.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene_t.color);
    glUniform1i(pr.loc("u_scene"), 0);
    if (glow) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, bloom_a.color);
      glUniform1i(pr.loc("u_glow"), 1);
      glUniform1f(pr.loc("u_glow_amount"), last_glow);
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Leave no render target bound for sampling: the next frame draws into
    // them, which WebGL refuses as a feedback loop (desktop GL lets it pass).
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  float last_glow = 0.0f;
  float sim_dt = 0.0f;
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) { impl_->stats = &stats_; }

Renderer::~Renderer() {
  // GL objects go with the context; the window destroys it after us.
  auto& i = *impl_;
  for (auto& [k, p] : i.programs) glDeleteProgram(p.id);
  for (auto& [k, m] : i.meshes) m.release();
  for (auto& [k, m] : i.dynamic_meshes) m.release();
  for (auto& [k, m] : i.discs) m.release();
  i.particle_batch.release();
  if (i.instance_vbo) glDeleteBuffers(1, &i.instance_vbo);
  i.scene.release();
  i.backdrop_cache.picture.release();
  i.bloom_a.release();
  i.bloom_b.release();
  for (auto& [k, t] : i.viewport_targets) t.release();
  i.textures.clear();
  if (i.empty_vao) glDeleteVertexArrays(1, &i.empty_vao);
  for (Program* p : {&i.post_bright, &i.post_blur, &i.post_over})
    if (p->id) glDeleteProgram(p->id);
  for (auto& row : i.post_composite)
    for (Program& p : row)
      if (p.id) glDeleteProgram(p.id);
}

bool Renderer::init(SceneTree& tree) {
  auto& i = *impl_;
  i.tree = &tree;
  glGenVertexArrays(1, &i.empty_vao);
  bool ok = i.link(i.post_bright, POST_VERTEX, BRIGHT_FRAGMENT, "glow") &&
            i.link(i.post_blur, POST_VERTEX, BLUR_FRAGMENT, "blur") &&
            i.link(i.post_over, POST_VERTEX, OVER_FRAGMENT, "layer") && i.program_for(nullptr);
  for (int glow = 0; glow < 2; ++glow)
    for (int same = 0; same < 2; ++same)
      ok = ok && i.link(i.post_composite[glow][same], POST_VERTEX,
                        std::string(glow ? "#define GLOW 1\n" : "") + (same ? "#define SAME_SIZE 1\n" : "") +
                            COMPOSITE_FRAGMENT,
                        "composite");
  return ok;
}

unsigned int Renderer::get_viewport_texture(const SubViewport* viewport) const {
  auto it = impl_->viewport_targets.find(viewport);
  return it == impl_->viewport_targets.end() ? 0u : it->second.color;
}

void Renderer::render(SceneTree& tree, glm::ivec2 window_px, float render_scale) {
  auto& i = *impl_;
  i.tree = &tree;
  stats_.draw_calls = 0;
  stats_.vertices = 0;
  stats_.particles = 0;
  stats_.instances = 0;
  double now = tree.get_time();
  i.sim_dt = i.last_time < 0.0 ? 0.0f : static_cast<float>(std::clamp(now - i.last_time, 0.0, 0.1));
  i.last_time = now;
  // Forget emitters and meshes whose nodes are gone.
  std::erase_if(i.emitters, [](auto& kv) { return !kv.second.node; });
  std::erase_if(i.mesh_refs, [](auto& kv) { return kv.second.mesh.expired(); });
  std::erase_if(i.lods, [&](auto& kv) { return !i.mesh_refs.count(kv.first); });
  for (auto it = i.dynamic_meshes.begin(); it != i.dynamic_meshes.end();) {
    if (!i.mesh_refs.count(it->first)) {
      it->second.release();
      it = i.dynamic_meshes.erase(it);
    } else {
      ++it;
    }
  }
  i.textures.drop_unused();

  // Sub-viewports first, so the UI can show their pictures.
  std::vector<SubViewport*> viewports;
  std::function<void(Node*)> find = [&](Node* n) {
    if (n->get_draw_kind() == Node::DrawKind::SUB_VIEWPORT) viewports.push_back(static_cast<SubViewport*>(n));
    for (int k = 0; k < n->get_child_count(); ++k)
      if (n->child_walked(k, Node::WALK_UI)) find(n->get_child(k));
  };
  find(tree.get_root());
  for (auto it = i.viewport_targets.begin(); it != i.viewport_targets.end();) {
    if (std::find(viewports.begin(), viewports.end(), it->first) != viewports.end()) {
      ++it;
    } else {
      it->second.release();
      it = i.viewport_targets.erase(it);
    }
  }
  const float time = static_cast<float>(now);
  for (SubViewport* sv : viewports) {
    if (sv->render_target_update_mode == SubViewport::UpdateMode::DISABLED && i.viewport_targets.count(sv)) continue;
    glm::ivec2 sz = glm::clamp(sv->size, glm::ivec2(1), glm::ivec2(4096));
    Target scene_t;
    i.draw_view(sv, scene_t, sz, sv->transparent_bg, time, false);
    Target& out = i.viewport_targets[sv];
    out.ensure(sz, false, false);
    glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
    i.composite(scene_t, sz);
    scene_t.release();
    if (sv->render_target_update_mode == SubViewport::UpdateMode::ONCE)
      sv->render_target_update_mode = SubViewport::UpdateMode::DISABLED;
  }

  glm::ivec2 px = glm::max(glm::ivec2(1), glm::ivec2(glm::vec2(window_px) * std::clamp(render_scale, 0.25f, 2.0f)));
  i.draw_view(tree.get_root(), i.scene, px, false, time, true);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  i.composite(i.scene, window_px);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace vz
