#pragma once
// Surface materials: a standard lit/unshaded material, or a custom shader
// compiled from source text with named uniforms.
#include <map>
#include <memory>
#include <string>
#include <variant>

#include <glm/glm.hpp>

namespace vz {

struct Image;

using ShaderUniform = std::variant<float, int, glm::vec2, glm::vec3, glm::vec4>;

struct Material {
  glm::vec4 albedo_color{1.0f};
  std::shared_ptr<Image> albedo_texture;
  bool emission_enabled = false;
  glm::vec3 emission{0.0f};
  float emission_energy = 1.0f;
  float metallic = 0.0f;
  float roughness = 1.0f;
  bool transparent = false;  // blend by albedo alpha
  bool unshaded = false;
  bool additive = false;  // glowing effects add light
  bool cull_disabled = false;
  bool cull_front = false;  // only the far inside is drawn (glows, shells)
  bool no_depth_test = false;
  bool billboard = false;  // faces the camera
  int render_priority = 0;

  // Custom surface shader in the GLES 3.0 subset; empty for the standard
  // material. The code defines
  //     void surface(inout SurfaceData s)
  // and may declare its own `uniform`s (set from `uniforms` by name) and
  // helper functions. SurfaceData arrives filled with the material's values:
  //     vec3 albedo; float alpha; vec3 emission; float metallic;
  //     float roughness; vec3 normal (world); vec2 uv; vec3 world_pos;
  //     vec3 local_pos (model space); vec3 view_dir (towards the camera);
  //     float time (seconds); bool unshaded;
  // and what the function leaves in it is lit (unless unshaded) and drawn,
  // with emission added. `TIME` is also available as a uniform. The code may
  // turn lighting off for a lit material; an unshaded one is never lit.
  std::string shader_code;
  std::map<std::string, ShaderUniform> uniforms;

  static std::shared_ptr<Material> make(glm::vec4 color);
  static std::shared_ptr<Material> emissive(glm::vec4 color, glm::vec3 emission, float energy = 1.0f);
};

}  // namespace vz
