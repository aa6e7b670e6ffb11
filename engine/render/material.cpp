/*
 * Builds shared materials from a colour, with blending on when alpha is below 1; the emissive form
 * extends the plain one.
 */
#include "engine/render/material.h"

namespace vz {

std::shared_ptr<Material> Material::make(glm::vec4 color) {
  auto m = std::make_shared<Material>();
  m->albedo_color = color;
  m->transparent = color.a < 1.0f;
  return m;
}

std::shared_ptr<Material> Material::emissive(glm::vec4 color, glm::vec3 emission, float energy) {
  auto m = make(color);
  m->emission_enabled = true;
  m->emission = emission;
  m->emission_energy = energy;
  return m;
}

}  // namespace vz
