/*
 * Makes a short-lived hit effect and takes it away again. spawn gives null when there is no parent
 * or nobody to see it; otherwise it takes the node from the scene registry or builds a bare one,
 * fills in color and position, and hands it to the parent, which owns it from then on. _ready
 * reads those fields, finds the children by name and drives them with one parallel tween whose
 * last step frees the node, so the returned pointer must not be kept for long.
 */
#include "scripts/effects/bullet_hit.h"

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/os/platform.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"

namespace game {

BulletHit* BulletHit::spawn(vz::Node* parent, const glm::vec3& position, const glm::vec3& hit_color) {
  if (!parent) return nullptr;
  std::unique_ptr<BulletHit> hit;
  if (vz::SceneTree* tree = parent->get_tree()) {
    // Nobody sees it on a dedicated server, where a fight spawns hundreds a second.
    if (tree->os().has_feature("dedicated_server")) return nullptr;
    hit = tree->scenes().instantiate_as<BulletHit>(SCENE);
  }
  // Also reached when the parent is in no tree, as there is then no registry to ask.
  if (!hit) {
    hit = std::make_unique<BulletHit>();
    hit->simple_ = true;
    auto light = std::make_unique<vz::OmniLight>("Light");
    light->color = hit_color;
    light->energy = 3.0f;
    light->range = 10.0f;
    hit->add_child(std::move(light));
  }
  hit->color = hit_color;
  hit->position = position;
  return parent->add_child(std::move(hit));
}

void BulletHit::_ready() {
  auto* sparks = dynamic_cast<vz::Particles3D*>(find_child("Sparks", false));
  auto* flash = dynamic_cast<vz::MeshInstance*>(find_child("Flash", false));
  auto* light = dynamic_cast<vz::OmniLight*>(find_child("Light", false));
  const glm::vec4 c(color, 1.0f);
  if (sparks) {
    sparks->color_ramp = {{0.0f, c}, {1.0f, glm::vec4(color, 0.0f)}};
    sparks->restart();
  }
  if (light) light->color = color;
  auto tw = create_tween();
  // With the default duration of 0.3 the flash grows and fades out over 0.15 s, the light is dark
  // at 0.3 s and the node goes at 0.5 s.
  tw->set_parallel(true);
  if (flash) {
    // Our own material: the scene's may be shared between hits.
    auto mat = flash->material ? std::make_shared<vz::Material>(*flash->material) : vz::Material::make(c);
    mat->albedo_color = c;
    mat->emission_enabled = true;
    mat->emission = color;
    mat->transparent = true;
    flash->material = mat;
    flash->scale = glm::vec3(0.5f);
    tw->tween_field(&flash->scale, glm::vec3(2.0f), duration * 0.5);
    tw->tween_property<float>([mat] { return mat->albedo_color.a; }, [mat](float a) { mat->albedo_color.a = a; },
                              0.0f, duration * 0.5);
  }
  if (light) tw->tween_field(&light->energy, 0.0f, simple_ ? 0.2 : duration);
  // The bare stand-in goes with its light; the full effect a little after.
  tw->tween_interval(simple_ ? 0.2 : duration + 0.2);
  tw->chain().tween_callback([this] { queue_free(); });
}

}  // namespace game
