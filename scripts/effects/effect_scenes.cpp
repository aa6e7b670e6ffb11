/*
 * Builds the node trees of three effects in code and files each builder under the SCENE name of
 * its class. BulletHit::spawn and Explosion::spawn ask the registry for those names, so
 * registration has to come first or they fall back to their bare versions. Child names and types
 * are a contract: the effect classes look children up by name and cast them, and one that does not
 * match is passed over without a message. The emitters are built switched off, and the effect's
 * own code starts them.
 */
#include "scripts/effects/effect_scenes.h"

#include "engine/audio/audio_player_3d.h"
#include "engine/core/scene_registry.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/control.h"
#include "scripts/effects/bullet_hit.h"
#include "scripts/effects/explosion.h"
#include "scripts/effects/warp_tunnel.h"

namespace game {

namespace {

// With one_shot and full explosiveness the particles leave in a single burst, which begins when
// the effect's _ready calls restart(). A spread of 180 degrees about the up direction covers the
// whole sphere. The ramp keeps the colour while its alpha runs to 0.
std::unique_ptr<vz::Particles3D> emitter(const char* name, int amount, double lifetime, float speed_min,
                                         float speed_max, glm::vec4 color, float particle_radius) {
  auto p = std::make_unique<vz::Particles3D>(name);
  p->amount = amount;
  p->lifetime = lifetime;
  p->one_shot = true;
  p->explosiveness = 1.0f;
  p->emitting = false;
  p->direction = {0.0f, 1.0f, 0.0f};
  p->spread = 180.0f;
  p->initial_velocity_min = speed_min;
  p->initial_velocity_max = speed_max;
  p->color_ramp = {{0.0f, color}, {1.0f, glm::vec4(glm::vec3(color), 0.0f)}};
  p->mesh = vz::Mesh::sphere(particle_radius);
  auto mat = vz::Material::emissive(color, glm::vec3(color), 2.0f);
  mat->unshaded = true;
  mat->transparent = true;
  p->material = mat;
  return p;
}

// The sparks and flash are white and the light has no colour here, because _ready puts the hit's
// own colour on them.
std::unique_ptr<vz::Node> build_bullet_hit() {
  auto hit = std::make_unique<BulletHit>();
  auto sparks = emitter("Sparks", 12, 0.3, 10.0f, 25.0f, glm::vec4(1.0f), 0.15f);
  hit->add_child(std::move(sparks));
  auto flash_mat = vz::Material::emissive(glm::vec4(1.0f), glm::vec3(1.0f), 4.0f);
  flash_mat->transparent = true;
  flash_mat->unshaded = true;
  flash_mat->additive = true;
  hit->add_child(std::make_unique<vz::MeshInstance>("Flash", vz::Mesh::sphere(1.0f), flash_mat));
  auto light = std::make_unique<vz::OmniLight>("Light");
  light->energy = 3.0f;
  light->range = 12.0f;
  hit->add_child(std::move(light));
  return hit;
}

std::unique_ptr<vz::Node> build_explosion() {
  auto e = std::make_unique<Explosion>();
  auto fire = emitter("Particles", 60, 0.6, 15.0f, 45.0f, glm::vec4(1.0f, 0.6f, 0.2f, 1.0f), 0.8f);
  fire->emission_sphere_radius = 2.0f;
  e->add_child(std::move(fire));
  // This Flash is an emitter, unlike the mesh of the same name in a bullet hit, and
  // Explosion::_ready casts it as one.
  e->add_child(emitter("Flash", 8, 0.2, 0.0f, 2.0f, glm::vec4(1.0f, 0.95f, 0.8f, 1.0f), 3.0f));
  // The one-second life equals the explosion's default duration, so the pieces last until the node
  // is freed.
  auto debris = emitter("Debris", 20, 1.0, 20.0f, 60.0f, glm::vec4(0.5f, 0.4f, 0.35f, 1.0f), 0.3f);
  debris->gravity = {0.0f, -10.0f, 0.0f};
  e->add_child(std::move(debris));
  auto wave_mat = vz::Material::emissive(glm::vec4(1.0f, 0.8f, 0.5f, 0.8f), glm::vec3(1.0f, 0.7f, 0.3f), 2.0f);
  wave_mat->transparent = true;
  wave_mat->unshaded = true;
  wave_mat->cull_disabled = true;
  e->add_child(std::make_unique<vz::MeshInstance>("Shockwave", vz::Mesh::torus(4.5f, 5.0f), wave_mat));
  // No energy is set, since _ready gives the light 10 times the size.
  auto light = std::make_unique<vz::OmniLight>("Light");
  light->color = {1.0f, 0.7f, 0.3f};
  light->range = 60.0f;
  e->add_child(std::move(light));
  return e;
}

// Streaks rushing past: the stripes move with warp_speed, their number follows
// star_density, and the colour channels split by chromatic_aberration.
const char* const TUNNEL_SHADER = R"(
uniform float warp_speed;
uniform float star_density;
uniform float chromatic_aberration;
uniform float time;
in vec2 v_uv;
out vec4 frag_color;
float streak(vec2 uv) {
  float lane = floor(uv.x * star_density);
  float seed = fract(sin(lane * 12.9898) * 43758.5453);
  float y = fract(uv.y + time * warp_speed * (0.5 + seed));
  return smoothstep(0.9, 1.0, y) * step(0.6, seed);
}
void main() {
  float r = streak(v_uv + vec2(chromatic_aberration, 0.0));
  float g = streak(v_uv);
  float b = streak(v_uv - vec2(chromatic_aberration, 0.0));
  frag_color = vec4(vec3(r, g, b) * vec3(0.6, 0.8, 1.0) + vec3(0.02, 0.02, 0.06), 0.85);
}
)";

std::unique_ptr<vz::Node> build_warp_tunnel() {
  auto w = std::make_unique<WarpTunnel>();
  auto mat = std::make_shared<vz::Material>();
  mat->shader_code = TUNNEL_SHADER;
  mat->transparent = true;
  // Drawn on both sides, so that the wall also shows from inside the tube.
  mat->cull_disabled = true;
  // The values must be floats: get_shader_param answers 0 for anything else.
  mat->uniforms = {{"warp_speed", 0.0f}, {"star_density", 10.0f}, {"chromatic_aberration", 0.0f}};
  auto tunnel = std::make_unique<vz::MeshInstance>("TunnelMesh", vz::Mesh::cylinder(30.0f, 30.0f, 400.0f), mat);
  tunnel->rotation.x = 1.5707963f;  // along the line of flight
  w->add_child(std::move(tunnel));
  auto stars = std::make_unique<vz::Particles3D>("StarParticles");
  stars->amount = 200;
  stars->lifetime = 1.0;
  stars->emitting = false;
  stars->direction = {0.0f, 0.0f, 1.0f};
  stars->spread = 10.0f;
  stars->initial_velocity_min = 200.0f;
  stars->initial_velocity_max = 400.0f;
  stars->emission_box = {25.0f, 25.0f, 5.0f};
  // Stars start around z -150 and fly along +z. In their one second they cover 200 to 400 units,
  // which takes them to about z 50 to 250.
  stars->position = {0.0f, 0.0f, -150.0f};
  stars->mesh = vz::Mesh::sphere(0.2f);
  w->add_child(std::move(stars));
  auto audio = std::make_unique<vz::AudioPlayer3D>("WarpAudio");
  audio->bus = "SFX";
  w->add_child(std::move(audio));
  auto screen = std::make_unique<vz::ColorRect>("ScreenEffect");
  screen->full_rect = true;
  // The rectangle covers the whole screen, so it has to let the mouse through to what lies
  // beneath.
  screen->mouse_filter = vz::Control::MouseFilter::IGNORE;
  screen->color = {0.1f, 0.1f, 0.2f, 1.0f};
  screen->visible = false;
  w->add_child(std::move(screen));
  return w;
}

}  // namespace

void register_effect_scenes(vz::SceneRegistry& registry) {
  registry.add(BulletHit::SCENE, build_bullet_hit);
  registry.add(Explosion::SCENE, build_explosion);
  registry.add(WarpTunnel::SCENE, build_warp_tunnel);
}

}  // namespace game
