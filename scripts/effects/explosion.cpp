/*
 * Makes a blast, runs it and removes it. spawn takes the node from the registry or builds a light
 * with one emitter, sets size and position, and passes ownership to the parent. _ready then reads
 * size, restarts whichever emitters it finds, and lets one parallel tween run the shockwave, the
 * light and the final queue_free. Blasts larger than 1.5 also ask the active camera to shake,
 * through a camera reference that all explosions share.
 */
#include "scripts/effects/explosion.h"

#include <cmath>
#include <functional>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "scripts/effects/camera_shake.h"

namespace game {

Explosion* Explosion::spawn(vz::Node* parent, const glm::vec3& position, float explosion_size) {
  if (!parent) return nullptr;
  // NaN, infinity and negative sizes count as 1, while zero is let through. The size reaches a
  // cast to int below, which is undefined for NaN and infinity.
  if (!std::isfinite(explosion_size) || explosion_size < 0.0f) explosion_size = 1.0f;
  std::unique_ptr<Explosion> e;
  if (vz::SceneTree* tree = parent->get_tree()) {
    e = tree->scenes().instantiate_as<Explosion>(SCENE);
  }
  if (!e) {
    e = std::make_unique<Explosion>();
    e->simple_ = true;
    const float s = explosion_size;
    auto light = std::make_unique<vz::OmniLight>("Light");
    light->color = {1.0f, 0.7f, 0.3f};
    light->energy = 10.0f * s;
    light->range = 50.0f * s;
    e->add_child(std::move(light));
    auto p = std::make_unique<vz::Particles3D>("Particles");
    // Size 2 gives 100 particles, size 0.5 gives 25.
    p->amount = static_cast<int>(50.0f * s);
    p->lifetime = 0.5;
    p->one_shot = true;
    p->explosiveness = 1.0f;
    p->emitting = false;
    p->emission_sphere_radius = 2.0f * s;
    p->direction = {0.0f, 1.0f, 0.0f};
    p->spread = 180.0f;
    p->initial_velocity_min = 20.0f * s;
    p->initial_velocity_max = 50.0f * s;
    p->gravity = {0.0f, -10.0f, 0.0f};
    p->scale_min = 1.0f * s;
    p->scale_max = 3.0f * s;
    const glm::vec4 fire(1.0f, 0.6f, 0.2f, 1.0f);
    p->color_ramp = {{0.0f, fire}, {1.0f, fire}};
    p->mesh = vz::Mesh::sphere(0.5f);
    auto mat = vz::Material::emissive(fire, glm::vec3(fire), 2.0f);
    mat->unshaded = true;
    p->material = mat;
    e->add_child(std::move(p));
  }
  e->size = explosion_size;
  e->position = position;
  return parent->add_child(std::move(e));
}

void Explosion::_ready() {
  scale = glm::vec3(size);
  for (const char* n : {"Particles", "Flash", "Debris"})
    if (auto* p = dynamic_cast<vz::Particles3D*>(find_child(n, false))) p->restart();
  auto tw = create_tween();
  tw->set_parallel(true);
  if (auto* wave = dynamic_cast<vz::MeshInstance*>(find_child("Shockwave", false))) {
    // A copy, because the tween writes the alpha and would otherwise fade every mesh that shares
    // the material.
    auto mat = wave->material ? std::make_shared<vz::Material>(*wave->material)
                              : vz::Material::make(glm::vec4(1.0f, 0.8f, 0.5f, 1.0f));
    mat->transparent = true;
    wave->material = mat;
    wave->scale = glm::vec3(0.0f);
    tw->tween_field(&wave->scale, glm::vec3(3.0f * size), 0.3);
    tw->tween_property<float>([mat] { return mat->albedo_color.a; }, [mat](float a) { mat->albedo_color.a = a; },
                              0.0f, 0.3);
  }
  if (auto* light = dynamic_cast<vz::OmniLight*>(find_child("Light", false))) {
    light->energy = 10.0f * size;
    // With the default duration of 1 the wave is done at 0.3 s, the light at 0.8 s and the node is
    // freed at 1 s.
    tw->tween_field(&light->energy, 0.0f, simple_ ? 0.5 : duration * 0.8);
  }
  if (size > 1.5f) _shake_camera();
  // The stand-in goes with its light; the full effect after its duration.
  tw->tween_interval(simple_ ? 0.5 : duration);
  tw->chain().tween_callback([this] { queue_free(); });
}

void Explosion::_shake_camera() {
  vz::SceneTree* tree = get_tree();
  if (!tree) return;
  // The active camera is looked for again only when it has changed: a big
  // fight's blasts would each walk the whole world.
  static vz::NodeRef<vz::Camera3D> seen;
  vz::Camera3D* active = seen.get();
  if (!active || !active->current || active->get_tree() != tree) {
    active = nullptr;
    // Depth first, ending at the first current camera. If there is none, seen stays empty and the
    // next big blast searches again.
    std::function<void(vz::Node*)> walk = [&](vz::Node* n) {
      if (auto* c = dynamic_cast<vz::Camera3D*>(n); c && c->current) active = c;
      for (vz::Node* ch : n->get_children()) {
        if (active) return;
        walk(ch);
      }
    };
    walk(tree->get_root());
    seen = active;
  }
  // The cast goes sideways to an interface that the camera's class may also implement, and gives
  // null for no camera or one without it. Size 2 asks for strength 0.2 over 0.3 s.
  if (auto* shaker = dynamic_cast<CameraShake*>(active)) shaker->shake(size * 0.1f, 0.3f);
}

}  // namespace game
