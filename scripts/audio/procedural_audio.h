#pragma once
// The game's sound effects, made from arithmetic alone: wave primitives, one
// generator per effect, and the clip builder that turns float samples into a
// 16-bit mono clip at 44,100 Hz. Stateless; the noisy effects draw from the
// random source they are given (the tree's).
#include <memory>
#include <vector>

namespace vz {
class AudioStream;
class Random;
}  // namespace vz

namespace game {

class ProceduralAudio {
 public:
  ProceduralAudio() = delete;

  static constexpr double SAMPLE_RATE = 44100.0;
  enum WaveType { SINE, SQUARE, SAW, TRIANGLE, NOISE, PULSE };

  using Clip = std::shared_ptr<vz::AudioStream>;

  static double sine_wave(double frequency, double t);
  static double square_wave(double frequency, double t);
  static double saw_wave(double frequency, double t);
  static double triangle_wave(double frequency, double t);
  static double pulse_wave(double frequency, double t, double duty = 0.25);
  static double noise(vz::Random& random);

  // Float samples to a clip: x * 32767 cut toward zero, clamped to 16 bits.
  static Clip _create_wav(const std::vector<float>& samples, bool loop = false);

  static Clip create_bullet_fire(vz::Random& random);
  static Clip create_bomb_fire(vz::Random& random);
  static Clip create_mine_deploy(vz::Random& random);
  static Clip create_burst_fire(vz::Random& random);
  static Clip create_thor_fire(vz::Random& random);
  static Clip create_repel_fire(vz::Random& random);
  static Clip create_bullet_hit(vz::Random& random);
  static Clip create_bomb_explode(vz::Random& random);
  static Clip create_mine_explode(vz::Random& random);
  static Clip create_mine_trigger(vz::Random& random);
  static Clip create_bomb_bounce(vz::Random& random);
  static Clip create_ship_explode(vz::Random& random);
  static Clip create_engine_loop(vz::Random& random);
  static Clip create_afterburner(vz::Random& random);
  static Clip create_cloak_on(vz::Random& random);
  static Clip create_cloak_off(vz::Random& random);
  static Clip create_warp_charge(vz::Random& random);
  static Clip create_warp_activate(vz::Random& random);
  static Clip create_prize_collect(vz::Random& random);
  static Clip create_upgrade(vz::Random& random);
  static Clip create_ui_click(vz::Random& random);
  static Clip create_ui_hover(vz::Random& random);
  static Clip create_ui_back(vz::Random& random);
  static Clip create_notification(vz::Random& random);
  static Clip create_low_energy(vz::Random& random);
  static Clip create_flag_taken(vz::Random& random);
  static Clip create_flag_captured(vz::Random& random);
  static Clip create_flag_returned(vz::Random& random);
  static Clip create_black_hole_ambient(vz::Random& random);
  static Clip create_solar_flare(vz::Random& random);
  static Clip create_asteroid_hit(vz::Random& random);

  // Every effect under its name, in the order the audio manager builds them.
  struct Effect {
    const char* name;
    Clip (*create)(vz::Random&);
  };
  static const std::vector<Effect>& effects();
};

}  // namespace game
