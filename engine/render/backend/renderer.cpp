#include <epoxy/gl.h>

#include "engine/render/backend/renderer.h"

#include <algorithm>
#include <cmath>
#include <functional>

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

const char* VERTEX_SHADER = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
uniform mat4 u_model;
uniform mat4 u_view;
uniform mat4 u_proj;
uniform mat4 u_inv_view;
uniform mat3 u_normal_matrix;
uniform int u_billboard;
out vec3 v_world;
out vec3 v_local;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
void main() {
  vec4 world;
  if (u_billboard != 0) {
    // Keep the scale, face the camera.
    vec3 s = vec3(length(u_model[0].xyz), length(u_model[1].xyz), length(u_model[2].xyz));
    vec4 center = u_view * vec4(u_model[3].xyz, 1.0);
    vec4 viewpos = center + vec4(a_pos * s, 0.0);
    world = u_inv_view * viewpos;
    v_normal = normalize((u_inv_view * vec4(0.0, 0.0, 1.0, 0.0)).xyz);
  } else {
    world = u_model * vec4(a_pos, 1.0);
    v_normal = normalize(u_normal_matrix * a_normal);
  }
  v_world = world.xyz;
  v_local = a_pos;
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_proj * u_view * world;
}
)";

const char* FRAGMENT_HEAD = R"(
precision highp float;
in vec3 v_world;
in vec3 v_local;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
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
uniform int u_omni_count;
uniform vec3 u_omni_pos[8];
uniform vec3 u_omni_color[8];
uniform float u_omni_range[8];
uniform float u_omni_atten[8];
uniform int u_dir_count;
uniform vec3 u_dir_dir[4];
uniform vec3 u_dir_color[4];
uniform int u_fog;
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
  s.uv = v_uv;
  s.world_pos = v_world;
  s.local_pos = v_local;
  s.view_dir = normalize(u_camera_pos - v_world);
  s.time = TIME;
  s.unshaded = u_unshaded != 0;
#ifdef CUSTOM_SURFACE
  surface(s);
#endif
  vec3 col = s.unshaded ? s.albedo : light_surface(s);
  col += s.emission;
  if (u_fog != 0) {
    float f = 1.0 - exp(-u_fog_density * length(u_camera_pos - v_world));
    col = mix(col, u_fog_color, clamp(f, 0.0, 1.0));
  }
  frag_color = vec4(max(col, vec3(0.0)), clamp(s.alpha, 0.0, 1.0));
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

const char* COMPOSITE_FRAGMENT = R"(
precision highp float;
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_scene;
uniform sampler2D u_glow;
uniform float u_glow_amount;
void main() {
  vec4 s = texture(u_scene, v_uv);
  vec3 g = u_glow_amount > 0.0 ? texture(u_glow, v_uv).rgb * u_glow_amount : vec3(0.0);
  vec3 c = s.rgb + g;
  float a = clamp(s.a + max(g.r, max(g.g, g.b)), 0.0, 1.0);
  frag_color = vec4(clamp(c, 0.0, 1.0), a);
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

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
  bool indexed = false;
  GLenum primitive = GL_TRIANGLES;
  void upload(const MeshGeometry& g, bool dynamic) {
    if (!vao) {
      glGenVertexArrays(1, &vao);
      glGenBuffers(1, &vbo);
      glGenBuffers(1, &ibo);
    }
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertices.size() * sizeof(Vertex)), g.vertices.data(),
                 dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
    indexed = !g.indices.empty();
    if (indexed) {
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.indices.size() * sizeof(uint32_t)),
                   g.indices.data(), dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    }
    count = static_cast<GLsizei>(indexed ? g.indices.size() : g.vertices.size());
    primitive = g.primitive == MeshGeometry::Primitive::LINES        ? GL_LINES
                : g.primitive == MeshGeometry::Primitive::LINE_STRIP ? GL_LINE_STRIP
                                                                      : GL_TRIANGLES;
    glBindVertexArray(0);
  }
  void draw() const {
    if (count == 0) return;
    glBindVertexArray(vao);
    if (indexed) glDrawElements(primitive, count, GL_UNSIGNED_INT, nullptr);
    else glDrawArrays(primitive, 0, count);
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
  char buf[256];
  std::snprintf(buf, sizeof buf, "%d|%g,%g,%g|%g|%g|%g|%g|%g|%g|%g|%d|%d", static_cast<int>(m.kind), m.size.x, m.size.y,
                m.size.z, m.radius, m.height, m.top_radius, m.bottom_radius, m.inner_radius, m.outer_radius,
                m.left_to_right, m.radial_segments, m.rings);
  return buf;
}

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
  Program post_bright, post_blur, post_composite;
  std::map<std::string, Program> programs;  // by shader code ("" = standard)
  std::map<std::string, bool> failed_programs;
  std::map<std::string, GpuMesh> meshes;  // by description key
  struct MeshRef {
    std::weak_ptr<Mesh> mesh;
    std::string key;
    GpuMesh* gpu = nullptr;
    std::size_t points_hash = 0;
  };
  std::unordered_map<const Mesh*, MeshRef> mesh_refs;
  std::unordered_map<const Mesh*, GpuMesh> dynamic_meshes;
  GpuMesh particle_batch;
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
    const std::string header = "#version 330 core\n";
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
  Program* program_for(const Material* m) {
    const std::string& code = m ? m->shader_code : std::string();
    auto it = programs.find(code);
    if (it != programs.end()) return &it->second;
    if (failed_programs.count(code)) return program_for(nullptr);
    Program p;
    std::string fs = std::string(FRAGMENT_HEAD);
    if (!code.empty()) fs += "#define CUSTOM_SURFACE 1\n#line 1\n" + code + "\n";
    fs += FRAGMENT_MAIN;
    if (!link(p, VERTEX_SHADER, fs, code.empty() ? "standard" : "custom")) {
      if (code.empty()) return nullptr;
      failed_programs[code] = true;  // drawn with the standard program instead
      return program_for(nullptr);
    }
    return &programs.emplace(code, std::move(p)).first->second;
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
    if (it != mesh_refs.end() && it->second.mesh.lock() == mesh) {
      std::string k = mesh_key(*mesh);
      if (k == it->second.key) return it->second.gpu;
    }
    std::string key = mesh_key(*mesh);
    auto git = meshes.find(key);
    if (git == meshes.end()) {
      git = meshes.emplace(key, GpuMesh{}).first;
      git->second.upload(build_mesh_geometry(*mesh), false);
      ++stats->meshes_built;
    }
    mesh_refs[raw] = MeshRef{mesh, key, &git->second, 0};
    return &git->second;
  }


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
    if (!is_root)
      if (auto* sv = dynamic_cast<SubViewport*>(n)) {
        v.viewports.push_back(sv);
        return;
      }
    if (auto* n3 = dynamic_cast<Node3D*>(n)) {
      if (!n3->visible) {
        // Hidden 3D nodes hide their subtree, but a camera still counts.
        return;
      }
      if (auto* mi = dynamic_cast<MeshInstance*>(n)) {
        if (mi->mesh) v.meshes.push_back(mi);
      } else if (auto* p = dynamic_cast<Particles3D*>(n)) {
        v.particles.push_back(p);
      } else if (auto* o = dynamic_cast<OmniLight*>(n)) {
        v.omnis.push_back(o);
      } else if (auto* d = dynamic_cast<DirectionalLight*>(n)) {
        v.dirs.push_back(d);
      } else if (auto* c = dynamic_cast<Camera3D*>(n)) {
        if (c->current && !v.camera) v.camera = c;
        if (!v.first_camera) v.first_camera = c;
      }
    } else if (auto* env = dynamic_cast<WorldEnvironment*>(n)) {
      if (!v.env) v.env = env;
    } else if (dynamic_cast<Control*>(n)) {
      // 2D controls may hold sub-viewports (the preview container).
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

  void set_lights(Program& pr, const View& v) {
    int no = 0;
    for (OmniLight* o : v.omnis) {
      if (no >= MAX_OMNI) break;
      std::string i = std::to_string(no);
      glm::vec3 pos = o->get_global_position();
      glm::vec3 col = o->color * o->energy;
      glUniform3fv(pr.loc("u_omni_pos[" + i + "]"), 1, glm::value_ptr(pos));
      glUniform3fv(pr.loc("u_omni_color[" + i + "]"), 1, glm::value_ptr(col));
      glUniform1f(pr.loc("u_omni_range[" + i + "]"), std::max(0.001f, o->range));
      glUniform1f(pr.loc("u_omni_atten[" + i + "]"), o->attenuation);
      ++no;
    }
    glUniform1i(pr.loc("u_omni_count"), no);
    int nd = 0;
    for (DirectionalLight* d : v.dirs) {
      if (nd >= MAX_DIRECTIONAL) break;
      std::string i = std::to_string(nd);
      glm::vec3 dir = -glm::normalize(glm::vec3(d->get_global_transform()[2]));
      glm::vec3 col = d->color * d->energy;
      glUniform3fv(pr.loc("u_dir_dir[" + i + "]"), 1, glm::value_ptr(dir));
      glUniform3fv(pr.loc("u_dir_color[" + i + "]"), 1, glm::value_ptr(col));
      ++nd;
    }
    glUniform1i(pr.loc("u_dir_count"), nd);
  }

  void set_material(Program& pr, const Material& m, glm::vec4 tint) {
    glm::vec4 albedo = m.albedo_color * tint;
    glUniform4fv(pr.loc("u_albedo"), 1, glm::value_ptr(albedo));
    glm::vec3 em = m.emission_enabled ? m.emission * m.emission_energy : glm::vec3(0.0f);
    glUniform3fv(pr.loc("u_emission"), 1, glm::value_ptr(em));
    glUniform1f(pr.loc("u_metallic"), m.metallic);
    glUniform1f(pr.loc("u_roughness"), m.roughness);
    glUniform1i(pr.loc("u_unshaded"), m.unshaded ? 1 : 0);
    glUniform1i(pr.loc("u_billboard"), m.billboard ? 1 : 0);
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
    if (m.additive) {
      glEnable(GL_BLEND);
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
    if (m.cull_disabled || m.billboard) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    if (m.no_depth_test) glDisable(GL_DEPTH_TEST);
    else glEnable(GL_DEPTH_TEST);
  }

  void draw_view(Node* root, Target& out_scene, glm::ivec2 px, bool transparent_bg, float time) {
    View v;
    collect(root, v, true);
    Camera3D* cam = v.camera ? v.camera : v.first_camera;
    glm::mat4 cam_xf = cam ? cam->get_global_transform() : glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 10));
    if (cam) cam_xf = glm::translate(glm::mat4(1.0f), cam->shake_offset) * cam_xf;
    glm::mat4 view = glm::inverse(cam_xf);
    float aspect = static_cast<float>(px.x) / static_cast<float>(std::max(1, px.y));
    glm::mat4 proj;
    if (cam && cam->projection == Camera3D::Projection::ORTHOGONAL) {
      float h = cam->size * 0.5f;
      proj = glm::ortho(-h * aspect, h * aspect, -h, h, cam->near_plane, cam->far_plane);
    } else {
      proj = glm::perspective(glm::radians(cam ? cam->fov : 70.0f), aspect, cam ? cam->near_plane : 0.05f,
                              cam ? cam->far_plane : 4000.0f);
    }
    glm::vec3 cam_pos(cam_xf[3]);

    out_scene.ensure(px, true, true);
    glBindFramebuffer(GL_FRAMEBUFFER, out_scene.fbo);
    glViewport(0, 0, px.x, px.y);
    glm::vec4 bg = v.env ? v.env->background_color : glm::vec4(0.0f, 0.0f, 0.02f, 1.0f);
    if (transparent_bg) bg = glm::vec4(0.0f);
    glClearColor(bg.r, bg.g, bg.b, bg.a);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    struct Item {
      GpuMesh* mesh;
      const Material* mat;
      glm::mat4 model;
      glm::vec4 tint;
      float depth;
      int priority;
    };
    static const Material default_material;
    std::vector<Item> opaque, blended;
    for (MeshInstance* mi : v.meshes) {
      if (!mi->is_visible_in_tree()) continue;
      const Material* mat = mi->material ? mi->material.get() : &default_material;
      glm::mat4 model = mi->get_global_transform();
      glm::vec4 vp = view * model[3];
      Item it{gpu_mesh(mi->mesh), mat, model, glm::vec4(1.0f), vp.z, mat->render_priority};
      (mat->transparent || mat->additive ? blended : opaque).push_back(it);
    }

    // Particles: billboard quads batched per emitter, or a mesh per particle.
    struct Batch {
      const Material* mat;
      MeshGeometry geo;
      float depth;
    };
    std::vector<Batch> batches;
    static const Material particle_material = [] {
      Material m;
      m.unshaded = true;
      m.transparent = true;
      return m;
    }();
    glm::vec3 right(view[0][0], view[1][0], view[2][0]);
    glm::vec3 up(view[0][1], view[1][1], view[2][1]);
    for (Particles3D* p : v.particles) {
      auto& em = emitters[p];
      if (!em.node) {
        em = Emitter{};
        em.node.reset(p);
        em.restart_seen = p->restart_count;
      }
      simulate(em, *p, sim_dt, tree->random());
      if (em.particles.empty()) continue;
      stats->particles += static_cast<int>(em.particles.size());
      const Material* mat = p->material ? p->material.get() : &particle_material;
      glm::mat4 xf = p->local_coords ? p->get_global_transform() : glm::mat4(1.0f);
      bool billboard_quads = !p->mesh || p->mesh->kind == Mesh::Kind::QUAD;
      glm::vec2 qsize = p->mesh && p->mesh->kind == Mesh::Kind::QUAD ? glm::vec2(p->mesh->size) : glm::vec2(0.2f);
      if (billboard_quads) {
        Batch b{mat, {}, 0.0f};
        for (auto& q : em.particles) {
          glm::vec3 c = glm::vec3(xf * glm::vec4(q.pos, 1.0f));
          glm::vec4 col = sample_ramp(p->color_ramp, q.age / q.life);
          glm::vec3 rx = right * qsize.x * 0.5f * q.scale, uy = up * qsize.y * 0.5f * q.scale;
          auto base = static_cast<uint32_t>(b.geo.vertices.size());
          glm::vec3 n = glm::normalize(cam_pos - c);
          b.geo.vertices.push_back({c - rx - uy, n, {0, 1}, col});
          b.geo.vertices.push_back({c + rx - uy, n, {1, 1}, col});
          b.geo.vertices.push_back({c + rx + uy, n, {1, 0}, col});
          b.geo.vertices.push_back({c - rx + uy, n, {0, 0}, col});
          b.geo.indices.insert(b.geo.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        b.depth = (view * glm::vec4(p->get_global_position(), 1.0f)).z;
        batches.push_back(std::move(b));
      } else {
        GpuMesh* gm = gpu_mesh(p->mesh);
        for (auto& q : em.particles) {
          glm::mat4 model = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(xf * glm::vec4(q.pos, 1.0f))),
                                       glm::vec3(q.scale));
          Item it{gm, mat, model, sample_ramp(p->color_ramp, q.age / q.life), (view * model[3]).z,
                  mat->render_priority};
          (mat->transparent || mat->additive ? blended : opaque).push_back(it);
        }
      }
    }

    glm::vec3 ambient = v.env ? v.env->ambient_color * v.env->ambient_energy : glm::vec3(0.2f);
    Program* current = nullptr;
    auto use = [&](const Material* m) -> Program* {
      Program* pr = program_for(m);
      if (!pr) return nullptr;
      if (pr != current) {
        current = pr;
        glUseProgram(pr->id);
        glUniformMatrix4fv(pr->loc("u_view"), 1, GL_FALSE, glm::value_ptr(view));
        glUniformMatrix4fv(pr->loc("u_proj"), 1, GL_FALSE, glm::value_ptr(proj));
        glUniformMatrix4fv(pr->loc("u_inv_view"), 1, GL_FALSE, glm::value_ptr(cam_xf));
        glUniform3fv(pr->loc("u_camera_pos"), 1, glm::value_ptr(cam_pos));
        glUniform3fv(pr->loc("u_ambient"), 1, glm::value_ptr(ambient));
        glUniform1f(pr->loc("TIME"), time);
        glUniform1i(pr->loc("u_fog"), v.env && v.env->fog_enabled ? 1 : 0);
        if (v.env) {
          glUniform3fv(pr->loc("u_fog_color"), 1, glm::value_ptr(v.env->fog_color));
          glUniform1f(pr->loc("u_fog_density"), v.env->fog_density);
        }
        set_lights(*pr, v);
      }
      return pr;
    };
    const Material* last_mat = nullptr;
    glm::vec4 last_tint(-1.0f);
    auto draw_item = [&](const Item& it) {
      Program* before = current;
      Program* pr = use(it.mat);
      if (!pr) return;
      // Runs of one material (opaque items are sorted by it) set it once.
      if (it.mat != last_mat || it.tint != last_tint || pr != before) {
        set_material(*pr, *it.mat, it.tint);
        last_mat = it.mat;
        last_tint = it.tint;
      }
      glUniformMatrix4fv(pr->loc("u_model"), 1, GL_FALSE, glm::value_ptr(it.model));
      glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
      glUniformMatrix3fv(pr->loc("u_normal_matrix"), 1, GL_FALSE, glm::value_ptr(nm));
      it.mesh->draw();
      ++stats->draw_calls;
    };
    std::stable_sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) {
      if (a.priority != b.priority) return a.priority < b.priority;
      return a.mat < b.mat;
    });
    for (auto& it : opaque) draw_item(it);
    // Blended: back to front (most negative view z first), priority first.
    std::vector<std::pair<float, std::function<void()>>> late;
    for (auto& it : blended) late.emplace_back(it.depth - 1e6f * static_cast<float>(it.priority), [&, it] { draw_item(it); });
    for (auto& b : batches)
      late.emplace_back(b.depth - 1e6f * static_cast<float>(b.mat->render_priority), [&, bp = &b] {
        Program* pr = use(bp->mat);
        if (!pr) return;
        set_material(*pr, *bp->mat, glm::vec4(1.0f));
        last_mat = nullptr;
        glUniform1i(pr->loc("u_billboard"), 0);
        glm::mat4 id(1.0f);
        glm::mat3 id3(1.0f);
        glUniformMatrix4fv(pr->loc("u_model"), 1, GL_FALSE, glm::value_ptr(id));
        glUniformMatrix3fv(pr->loc("u_normal_matrix"), 1, GL_FALSE, glm::value_ptr(id3));
        particle_batch.upload(bp->geo, true);
        particle_batch.draw();
        ++stats->draw_calls;
      });
    std::stable_sort(late.begin(), late.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [d, fn] : late) fn();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);

    // Glow, then the composite into the resolve target.
    float glow = v.env && v.env->glow_enabled ? v.env->glow_intensity * v.env->glow_strength : 0.0f;
    // Glow works at a quarter of the resolution: it is a blur anyway.
    glm::ivec2 half = glm::max(glm::ivec2(1), px / 4);
    glBindVertexArray(empty_vao);
    if (glow > 0.0f) {
      bloom_a.ensure(half, true, false);
      bloom_b.ensure(half, true, false);
      glViewport(0, 0, half.x, half.y);
      glBindFramebuffer(GL_FRAMEBUFFER, bloom_a.fbo);
      glUseProgram(post_bright.id);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, out_scene.color);
      glUniform1i(post_bright.loc("u_src"), 0);
      glUniform1f(post_bright.loc("u_threshold"), v.env->glow_threshold);
      glUniform1f(post_bright.loc("u_bloom"), v.env->glow_bloom);
      glUniform2f(post_bright.loc("u_texel"), 1.0f / static_cast<float>(px.x), 1.0f / static_cast<float>(px.y));
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glUseProgram(post_blur.id);
      glUniform1i(post_blur.loc("u_src"), 0);
      // One wide separable pass: each extra pass costs a full sync on
      // software rasterisers.
      for (int pass = 0; pass < 1; ++pass) {
        // The taps pair neighbouring texels; spaced any wider they skip
        // texels and a small light blurs into a grid of dots.
        float spread = 1.0f;
        glBindFramebuffer(GL_FRAMEBUFFER, bloom_b.fbo);
        glBindTexture(GL_TEXTURE_2D, bloom_a.color);
        glUniform2f(post_blur.loc("u_step"), spread / half.x, 0.0f);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindFramebuffer(GL_FRAMEBUFFER, bloom_a.fbo);
        glBindTexture(GL_TEXTURE_2D, bloom_b.color);
        glUniform2f(post_blur.loc("u_step"), 0.0f, spread / half.y);
        glDrawArrays(GL_TRIANGLES, 0, 3);
      }
    }
    last_glow = glow;
  }

  // Writes the scene (+ glow) of the last draw_view into the bound framebuffer.
  void composite(const Target& scene_t, glm::ivec2 viewport) {
    glViewport(0, 0, viewport.x, viewport.y);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(empty_vao);
    glUseProgram(post_composite.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene_t.color);
    glUniform1i(post_composite.loc("u_scene"), 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, last_glow > 0.0f ? bloom_a.color : scene_t.color);
    glUniform1i(post_composite.loc("u_glow"), 1);
    glUniform1f(post_composite.loc("u_glow_amount"), last_glow);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glActiveTexture(GL_TEXTURE0);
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
  i.particle_batch.release();
  i.scene.release();
  i.bloom_a.release();
  i.bloom_b.release();
  for (auto& [k, t] : i.viewport_targets) t.release();
  i.textures.clear();
  if (i.empty_vao) glDeleteVertexArrays(1, &i.empty_vao);
  for (Program* p : {&i.post_bright, &i.post_blur, &i.post_composite})
    if (p->id) glDeleteProgram(p->id);
}

bool Renderer::init(SceneTree& tree) {
  auto& i = *impl_;
  i.tree = &tree;
  glGenVertexArrays(1, &i.empty_vao);
  bool ok = i.link(i.post_bright, POST_VERTEX, BRIGHT_FRAGMENT, "glow") &&
            i.link(i.post_blur, POST_VERTEX, BLUR_FRAGMENT, "blur") &&
            i.link(i.post_composite, POST_VERTEX, COMPOSITE_FRAGMENT, "composite") && i.program_for(nullptr);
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
  stats_.particles = 0;
  double now = tree.get_time();
  i.sim_dt = i.last_time < 0.0 ? 0.0f : static_cast<float>(std::clamp(now - i.last_time, 0.0, 0.1));
  i.last_time = now;
  // Forget emitters and meshes whose nodes are gone.
  std::erase_if(i.emitters, [](auto& kv) { return !kv.second.node; });
  std::erase_if(i.mesh_refs, [](auto& kv) { return kv.second.mesh.expired(); });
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
    if (auto* sv = dynamic_cast<SubViewport*>(n)) viewports.push_back(sv);
    for (Node* k : n->get_children()) find(k);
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
    i.draw_view(sv, scene_t, sz, sv->transparent_bg, time);
    Target& out = i.viewport_targets[sv];
    out.ensure(sz, false, false);
    glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
    i.composite(scene_t, sz);
    scene_t.release();
    if (sv->render_target_update_mode == SubViewport::UpdateMode::ONCE)
      sv->render_target_update_mode = SubViewport::UpdateMode::DISABLED;
  }

  glm::ivec2 px = glm::max(glm::ivec2(1), glm::ivec2(glm::vec2(window_px) * std::clamp(render_scale, 0.25f, 2.0f)));
  i.draw_view(tree.get_root(), i.scene, px, false, time);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  i.composite(i.scene, window_px);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace vz
