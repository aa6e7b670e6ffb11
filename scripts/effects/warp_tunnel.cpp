/*
 * Shows and hides the warp by tweening shader uniforms, sound and a screen tint. start_warp ramps
 * the uniforms up with start_tween_, _process takes them over once that tween has ended, and
 * stop_warp ramps them down and hides the node a second later. Both bump generation_, and the
 * delayed callbacks compare it with the number they captured, so an old stop cannot silence or
 * hide a newer warp. The screen rectangle is driven from start, stop and exit_flash alike, so each
 * kills the running screen_tween_ before it starts its own.
 */
#include "scripts/effects/warp_tunnel.h"

#include <algorithm>
#include <variant>

#include "engine/audio/audio_player_3d.h"
#include "engine/core/tween.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/particles3d.h"
#include "engine/ui/color_rect.h"

namespace game {

namespace {
const glm::vec4 SCREEN_REST{0.1f, 0.1f, 0.2f, 1.0f};
}

void WarpTunnel::_ready() {
  // Without a material that carries shader code shader_ stays null, and _set_param then does
  // nothing.
  if (auto* m = dynamic_cast<vz::MeshInstance*>(find_child("TunnelMesh", false)); m && m->material &&
                                                                                  !m->material->shader_code.empty())
    shader_ = m->material;
  if (auto* audio = dynamic_cast<vz::AudioPlayer3D*>(find_child("WarpAudio", false)))
    audio_level_db_ = audio->volume_db;
  visible = false;
}

// Also 0 for a name that is not set or that holds something other than a float.
float WarpTunnel::get_shader_param(const char* name) const {
  if (!shader_) return 0.0f;
  auto it = shader_->uniforms.find(name);
  if (it == shader_->uniforms.end()) return 0.0f;
  const float* f = std::get_if<float>(&it->second);
  return f ? *f : 0.0f;
}

void WarpTunnel::_set_param(const char* name, float v) {
  if (shader_) shader_->uniforms[name] = v;
}

void WarpTunnel::start_warp(const glm::vec3& destination) {
  target_destination = destination;
  is_active = true;
  visible = true;
  warp_progress = 0.0;
  // Puts the callbacks of an earlier stop out of date. Its sound stop sits in a tween that no
  // member keeps, so it cannot be killed here like stop_tween_.
  ++generation_;
  if (stop_tween_) stop_tween_->kill();
  if (screen_tween_) screen_tween_->kill();
  if (auto* audio = dynamic_cast<vz::AudioPlayer3D*>(find_child("WarpAudio", false))) {
    // A stop faded it down; each start plays at the scene's own level.
    audio->volume_db = audio_level_db_;
    audio->play(0.0);
  }
  if (auto* stars = dynamic_cast<vz::Particles3D*>(find_child("StarParticles", false))) stars->emitting = true;
  if (auto* screen = dynamic_cast<vz::ColorRect*>(find_child("ScreenEffect", false))) {
    screen->visible = true;
    screen->color = SCREEN_REST;
    screen->color.a = 0.0f;
    screen_tween_ = create_tween();
    screen_tween_->tween_property<float>([screen] { return screen->color.a; },
                                         [screen](float a) { screen->color.a = a; }, 0.3f, 0.5);
  }
  if (start_tween_) start_tween_->kill();
  start_tween_.reset();
  if (shader_) {
    _set_param("warp_speed", 0.0f);
    _set_param("star_density", 10.0f);
    _set_param("chromatic_aberration", 0.0f);
    auto tw = create_tween();
    tw->set_parallel(true);
    tw->tween_method<float>([this](float v) { _set_param("warp_speed", v); }, 0.0f, 5.0f, 1.0);
    tw->tween_method<float>([this](float v) { _set_param("star_density", v); }, 10.0f, 50.0f, 1.0);
    tw->tween_method<float>([this](float v) { _set_param("chromatic_aberration", v); }, 0.0f, 0.02f, 0.5);
    start_tween_ = tw;
  }
}

void WarpTunnel::_process(double delta) {
  if (!is_active) return;
  warp_progress += delta;
  // The start animation shows its own values while it runs.
  if (start_tween_ && start_tween_->is_valid()) return;
  // Full speed comes after two seconds. When the start ramp ends at 1 s with speed 5 and density
  // 50, f is 0.5 and gives 5.5 and 55, so the hand-over hardly shows.
  const float f = static_cast<float>(std::min(warp_progress / 2.0, 1.0));
  _set_param("warp_speed", 1.0f + 9.0f * f);
  _set_param("star_density", 30.0f + 50.0f * f);
}

void WarpTunnel::stop_warp() {
  is_active = false;
  if (start_tween_) start_tween_->kill();
  start_tween_.reset();
  const unsigned gen = ++generation_;
  auto tw = create_tween();
  tw->set_parallel(true);
  if (shader_) {
    // Starts from the present value, so that a stop in the middle of the ramp does not make the
    // speed jump.
    tw->tween_method<float>([this](float v) { _set_param("warp_speed", v); }, get_shader_param("warp_speed"), 0.0f,
                            0.5);
    tw->tween_method<float>([this](float v) { _set_param("chromatic_aberration", v); }, 0.02f, 0.0f, 0.3);
  }
  if (auto* audio = dynamic_cast<vz::AudioPlayer3D*>(find_child("WarpAudio", false))) {
    tw->tween_field(&audio->volume_db, FADE_FLOOR_DB, 0.5);
    // Not parallel, so its steps run one after the other: wait out the 0.5 s fade, then stop the
    // sound.
    auto fade = create_tween();
    fade->tween_interval(0.5);
    fade->tween_callback([this, audio, gen] {
      if (gen == generation_) audio->stop();
    });
  }
  if (auto* stars = dynamic_cast<vz::Particles3D*>(find_child("StarParticles", false))) stars->emitting = false;
  if (auto* screen = dynamic_cast<vz::ColorRect*>(find_child("ScreenEffect", false))) {
    if (screen_tween_) screen_tween_->kill();
    screen_tween_ = create_tween();
    screen_tween_->tween_property<float>([screen] { return screen->color.a; },
                                         [screen](float a) { screen->color.a = a; }, 0.0f, 0.5);
    screen_tween_->tween_callback([screen] { screen->visible = false; });
  }
  // The longest step of the group. The fades end by 0.5 s, and this holds back the chained hiding
  // until a full second has passed.
  tw->tween_interval(1.0);
  tw->chain().tween_callback([this, gen] {
    if (gen == generation_) visible = false;
  });
  stop_tween_ = tw;
}

void WarpTunnel::exit_flash() {
  auto* screen = dynamic_cast<vz::ColorRect*>(find_child("ScreenEffect", false));
  if (!screen) return;
  screen->color = glm::vec4(1.0f);
  screen->visible = true;
  // A tint fade still running would go on writing the same alpha.
  if (screen_tween_) screen_tween_->kill();
  screen_tween_ = create_tween();
  screen_tween_->tween_property<float>([screen] { return screen->color.a; }, [screen](float a) { screen->color.a = a; },
                                       0.0f, 0.3);
  screen_tween_->tween_callback([screen] {
    screen->color = SCREEN_REST;
    screen->visible = false;
  });
}

}  // namespace game
