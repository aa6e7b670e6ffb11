/*
 * Computes the game's sound effects from formulas instead of loading recordings. Each factory
 * hands synth a length, a gain, a loop flag and a function of the time t in seconds and the
 * progress p from 0 to 1; synth samples it and _create_wav turns the result into a 16-bit clip.
 * The functions mostly mix a few basic waves and multiply them by an envelope in p. Noise comes
 * from the caller's generator, so the same generator state gives the same clip. effects() lists
 * the factories by name.
 */
#include "scripts/audio/procedural_audio.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_stream.h"
#include "engine/core/random.h"

namespace game {

namespace {
constexpr double PI = 3.14159265358979323846;
constexpr double TAU = 2.0 * PI;

// Keeps the sign of x, so the waves below rely on frequency times time never being negative.
double frac(double x) { return std::fmod(x, 1.0); }
double lerp(double a, double b, double w) { return a + (b - a) * w; }

// The shared recipe: n = d * 44,100 samples (truncated), each the value of
// `f(t, p)` times the gain, stored as a 32-bit float.
template <class F>
ProceduralAudio::Clip synth(double d, double gain, bool loop, F f) {
  const int n = static_cast<int>(d * ProceduralAudio::SAMPLE_RATE);
  std::vector<float> samples(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = i / ProceduralAudio::SAMPLE_RATE;
    const double p = t / d;
    samples[static_cast<std::size_t>(i)] = static_cast<float>(f(t, p) * gain);
  }
  return ProceduralAudio::_create_wav(samples, loop);
}

using PA = ProceduralAudio;
}  // namespace

double ProceduralAudio::sine_wave(double frequency, double t) { return std::sin(TAU * frequency * t); }
// High for the first half of each cycle, low for the second.
double ProceduralAudio::square_wave(double frequency, double t) { return frac(frequency * t) < 0.5 ? 1.0 : -1.0; }
double ProceduralAudio::saw_wave(double frequency, double t) { return 2.0 * frac(frequency * t) - 1.0; }
// Starts each cycle at +1, falls to -1 at the middle and climbs back.
double ProceduralAudio::triangle_wave(double frequency, double t) {
  return 4.0 * std::abs(frac(frequency * t) - 0.5) - 1.0;
}
// `duty` is the share of the cycle spent high: 0.3 gives 30 percent high, and 0.5 equals the
// square wave.
double ProceduralAudio::pulse_wave(double frequency, double t, double duty) {
  return frac(frequency * t) < duty ? 1.0 : -1.0;
}
// Takes one number from the generator per call, so adding or removing a call shifts all later
// noise.
double ProceduralAudio::noise(vz::Random& random) { return 2.0 * random.randf() - 1.0; }

// A sample of 0.5 becomes 16383 and one of 1.2 is held at 32767.
ProceduralAudio::Clip ProceduralAudio::_create_wav(const std::vector<float>& samples, bool loop) {
  std::vector<int16_t> data(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Cut toward zero, then clamp: never wrap. NaN counts as silence.
    double v = std::trunc(static_cast<double>(samples[i]) * 32767.0);
    // Only NaN differs from itself. It has to go before the clamp, which would let it through to
    // an integer cast with no defined result.
    if (!(v == v)) v = 0.0;
    data[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return vz::AudioStream::from_samples(std::move(data), loop, static_cast<int>(SAMPLE_RATE));
}

// The generator is unused here but stays in the signature, because the effects table stores all
// factories as one function type. The envelope 1 - sqrt(p) drops quickly: half the level is gone
// after a quarter of the clip.
PA::Clip PA::create_bullet_fire(vz::Random&) {
  return synth(0.08, 0.6, false, [](double t, double p) {
    double f = lerp(2000, 800, p);
    return (0.4 * square_wave(f, t) + 0.3 * sine_wave(2 * f, t)) * (1.0 - std::sqrt(p));
  });
}

// The exponent 0.3 holds the level up long and drops it at the very end: at p = 0.9 about half is
// left. The noise part fades faster than the tones because it carries its own 1 - p.
PA::Clip PA::create_bomb_fire(vz::Random& r) {
  return synth(0.15, 0.7, false, [&r](double t, double p) {
    double f = lerp(300, 80, p);
    double mix = 0.5 * saw_wave(f, t) + 0.3 * square_wave(f / 2, t) + 0.1 * (1.0 - p) * noise(r);
    return mix * std::pow(1.0 - p, 0.3);
  });
}

PA::Clip PA::create_mine_deploy(vz::Random&) {
  return synth(0.12, 0.5, false, [](double t, double p) {
    double f = 400 * (1.0 - 0.3 * p);
    return (0.5 * triangle_wave(f, t) + 0.2 * square_wave(2.5 * f, t)) * std::exp(-15 * p);
  });
}

PA::Clip PA::create_burst_fire(vz::Random&) {
  return synth(0.06, 0.5, false, [](double t, double p) {
    double f = lerp(1500, 600, p);
    return (0.5 * pulse_wave(f, t, 0.3) + 0.3 * sine_wave(1.5 * f, t)) * std::pow(1.0 - p, 0.4);
  });
}

PA::Clip PA::create_thor_fire(vz::Random&) {
  return synth(0.25, 0.6, false, [](double t, double p) {
    double f1 = lerp(1200, 200, p), f2 = lerp(800, 100, p);
    double mix = 0.3 * saw_wave(f1, t) + 0.3 * square_wave(f2, t) + 0.2 * sine_wave(2 * f1, t);
    // Full level for the first tenth, then a square-root fade. Subtracting 0.1 and dividing by 0.9
    // makes the fade start at exactly 1, so there is no step where the two parts meet.
    double env = p < 0.1 ? 1.0 : std::pow(1.0 - (p - 0.1) / 0.9, 0.5);
    return mix * env;
  });
}

// The same half sine drives frequency and loudness: f climbs from 200 to 600 and returns, while
// the sound swells from silence and sinks back.
PA::Clip PA::create_repel_fire(vz::Random&) {
  return synth(0.18, 0.5, false, [](double t, double p) {
    double f = 200 + 400 * std::sin(PI * p);
    return (0.5 * sine_wave(f, t) + 0.3 * triangle_wave(f / 2, t)) * std::sin(PI * p);
  });
}

PA::Clip PA::create_bullet_hit(vz::Random& r) {
  return synth(0.05, 0.5, false, [&r](double t, double p) {
    double f = 800 * (1.0 - p);
    return (0.4 * noise(r) + 0.3 * square_wave(f, t)) * std::exp(-30 * p);
  });
}

PA::Clip PA::create_bomb_explode(vz::Random& r) {
  return synth(0.5, 0.7, false, [&r](double t, double p) {
    double f = lerp(100, 30, p);
    return (0.6 * noise(r) + 0.3 * sine_wave(f, t)) * std::exp(-4 * p);
  });
}

PA::Clip PA::create_mine_explode(vz::Random& r) {
  return synth(0.35, 0.7, false, [&r](double t, double p) {
    double f = lerp(200, 50, p);
    double mix = 0.5 * noise(r) + 0.3 * square_wave(f, t);
    // A second burst of noise sharpens the first 2 percent, about 7 ms. The mix then peaks at 1.2,
    // which the gain of 0.7 brings down to 0.84, below clipping.
    if (p < 0.02) mix += 0.4 * noise(r);
    return mix * std::exp(-5 * p);
  });
}

PA::Clip PA::create_mine_trigger(vz::Random&) {
  return synth(0.1, 0.4, false, [](double t, double p) {
    // Level for the first half, then a straight line down to 0.
    double env = p < 0.5 ? 1.0 : 1.0 - 2.0 * (p - 0.5);
    return 0.4 * square_wave(1500, t) * env;
  });
}

PA::Clip PA::create_bomb_bounce(vz::Random& r) {
  return synth(0.08, 0.4, false, [&r](double t, double p) {
    double f = 600 * (1.0 - 0.5 * p);
    return (0.4 * triangle_wave(f, t) + 0.1 * noise(r)) * std::exp(-20 * p);
  });
}

PA::Clip PA::create_ship_explode(vz::Random& r) {
  return synth(0.8, 0.8, false, [&r](double t, double p) {
    double f1 = lerp(150, 20, p), f2 = lerp(80, 30, p);
    double mix = 0.5 * noise(r) + 0.3 * sine_wave(f1, t) + 0.2 * saw_wave(f2, t);
    // Crackle: roughly one sample in ten gets extra noise. The test draws a number for every
    // sample and a hit draws another, so the total taken from the generator varies.
    if (r.randf() < 0.1) mix += 0.2 * noise(r);
    return mix * std::exp(-3 * p);
  });
}

// In 0.5 s the tones at 60, 120 and 180 Hz complete 30, 60 and 90 whole cycles, so they meet
// themselves at the loop point. A new length or pitch should keep the cycle counts whole.
PA::Clip PA::create_engine_loop(vz::Random&) {
  return synth(0.5, 0.3, true, [](double t, double) {
    return (0.4 * sine_wave(60, t) + 0.2 * sine_wave(120, t) + 0.1 * triangle_wave(180, t)) *
           (1.0 + 0.1 * std::sin(8 * t));
  });
}

PA::Clip PA::create_afterburner(vz::Random& r) {
  return synth(0.3, 0.5, false, [&r](double t, double p) {
    double f = lerp(100, 300, p);
    // Rises to full over the first tenth, 30 ms, then 1 - p cubed holds it: 0.875 is still left
    // halfway through.
    return (0.4 * noise(r) + 0.2 * saw_wave(f, t)) * std::min(10 * p, 1.0) * (1.0 - p * p * p);
  });
}

PA::Clip PA::create_cloak_on(vz::Random&) {
  return synth(0.4, 0.4, false, [](double t, double p) {
    double f = lerp(2000, 500, p);
    // The sin(30 * t) factor makes the loudness waver by 30 percent, a little under five times a
    // second, while 1 - p fades the whole.
    return (0.3 * sine_wave(f, t) + 0.2 * sine_wave(1.5 * f, t)) * (1.0 + 0.3 * std::sin(30 * t)) * (1.0 - p);
  });
}

PA::Clip PA::create_cloak_off(vz::Random&) {
  return synth(0.3, 0.4, false, [](double t, double p) {
    double f = lerp(500, 1500, p);
    // The envelope grows throughout and approaches 0.5, the reverse of the fade in
    // create_cloak_on.
    return (0.3 * sine_wave(f, t) + 0.2 * triangle_wave(f / 2, t)) * (p * (1.0 - 0.5 * p));
  });
}

PA::Clip PA::create_warp_charge(vz::Random&) {
  return synth(1.0, 0.5, false, [](double t, double p) {
    // Squaring p holds the climb back at first: halfway through, f is 100 + 700 * 0.25 = 275, and
    // most of the rise falls in the second half.
    double f = lerp(100, 800, p * p);
    return (0.3 * sine_wave(f, t) + 0.2 * saw_wave(f / 2, t)) * p;
  });
}

PA::Clip PA::create_warp_activate(vz::Random& r) {
  return synth(0.15, 0.6, false, [&r](double t, double p) {
    double f = lerp(1500, 100, p);
    return (0.4 * sine_wave(f, t) + 0.2 * (1.0 - p) * noise(r)) * std::exp(-10 * p);
  });
}

PA::Clip PA::create_prize_collect(vz::Random&) {
  return synth(0.25, 0.5, false, [](double t, double p) {
    double f = p < 0.5 ? 800 : 1200;
    // frac(2 * p) starts again at the middle, so each of the two notes gets its own decay, down to
    // about 5 percent.
    return (0.4 * sine_wave(f, t) + 0.2 * triangle_wave(2 * f, t)) * std::exp(-3 * frac(2 * p));
  });
}

PA::Clip PA::create_upgrade(vz::Random&) {
  static constexpr double notes[] = {400, 500, 600, 800};
  return synth(0.4, 0.4, false, [](double t, double p) {
    // Four equal steps: p = 0.6 gives index 2, the 600 note. The cap at 3 keeps the index inside
    // the array should p ever reach 1.
    double f = notes[std::min(static_cast<int>(std::floor(4 * p)), 3)];
    // Progress within one note. The 0.1 is a quarter of the 0.4 s length, so the two must change
    // together or the decays drift away from the notes.
    double q = std::fmod(t, 0.1) / 0.1;
    return (0.3 * square_wave(f, t) + 0.2 * sine_wave(2 * f, t)) * std::exp(-4 * q);
  });
}

PA::Clip PA::create_ui_click(vz::Random&) {
  // The decay runs over p, not seconds: at 0.03 s the level falls to about a third within 0.6 ms,
  // leaving a bare tick.
  return synth(0.03, 0.3, false, [](double t, double p) { return 0.3 * square_wave(1000, t) * std::exp(-50 * p); });
}

PA::Clip PA::create_ui_hover(vz::Random&) {
  return synth(0.02, 0.2, false, [](double t, double p) { return 0.2 * sine_wave(1500, t) * std::exp(-60 * p); });
}

PA::Clip PA::create_ui_back(vz::Random&) {
  return synth(0.08, 0.3, false, [](double t, double p) {
    return 0.3 * square_wave(lerp(600, 300, p), t) * std::exp(-15 * p);
  });
}

PA::Clip PA::create_notification(vz::Random&) {
  return synth(0.3, 0.4, false, [](double t, double p) {
    // Four beeps, each sounding for 40 percent of its 75 ms slot, that is 30 ms. The line below
    // makes later beeps softer, down to half level.
    double mix = frac(4 * p) < 0.4 ? 0.3 * square_wave(1200, t) : 0.0;
    return mix * (1.0 - 0.5 * p);
  });
}

PA::Clip PA::create_low_energy(vz::Random&) {
  return synth(0.2, 0.4, false, [](double t, double p) {
    // The sine acts only as a switch: it is positive in four stretches, giving 25 ms of tone and
    // 25 ms of silence in turn.
    return std::sin(8 * PI * p) > 0.0 ? 0.3 * square_wave(800, t) : 0.0;
  });
}

PA::Clip PA::create_flag_taken(vz::Random&) {
  return synth(0.4, 0.5, false, [](double t, double p) {
    // f swings between 500 and 700, about three times a second.
    double f = 600 + 100 * std::sin(20 * t);
    return 0.3 * square_wave(f, t) * (1.0 - p * p);
  });
}

PA::Clip PA::create_flag_captured(vz::Random&) {
  static constexpr double notes[] = {523, 659, 784, 1047};
  return synth(0.6, 0.5, false, [](double t, double p) {
    double f = notes[std::min(static_cast<int>(std::floor(4 * p)), 3)];
    // Repeats the clip length, so the 0.6 here must follow the one passed to synth. Each note
    // lasts 0.15 s and starts its decay afresh.
    double q = frac(4 * t / 0.6);
    return (0.4 * triangle_wave(f, t) + 0.2 * sine_wave(2 * f, t)) * std::exp(-2 * q);
  });
}

PA::Clip PA::create_flag_returned(vz::Random&) {
  return synth(0.2, 0.4, false, [](double t, double p) {
    return (0.3 * sine_wave(1000, t) + 0.2 * triangle_wave(500, t)) * std::exp(-8 * p);
  });
}

// As with the engine, the length suits the loop: 40, 60 and 80 Hz make 80, 120 and 160 whole
// cycles in 2 s.
PA::Clip PA::create_black_hole_ambient(vz::Random&) {
  return synth(2.0, 0.4, true, [](double t, double) {
    return (0.3 * sine_wave(40, t) + 0.2 * sine_wave(60, t) + 0.1 * sine_wave(80, t)) * (1.0 + 0.2 * std::sin(0.5 * t));
  });
}

PA::Clip PA::create_solar_flare(vz::Random& r) {
  return synth(0.6, 0.6, false, [&r](double t, double p) {
    double f = lerp(200, 50, p);
    return (0.3 * noise(r) + 0.2 * saw_wave(f, t)) * std::exp(-3 * p);
  });
}

PA::Clip PA::create_asteroid_hit(vz::Random& r) {
  return synth(0.1, 0.5, false, [&r](double t, double p) {
    double f = 200 * (1.0 - p);
    return (0.4 * noise(r) + 0.2 * triangle_wave(f, t)) * std::exp(-20 * p);
  });
}

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. A new factory needs an entry here to be found through the table, and the names act as its
// keys.
const std::vector<PA::Effect>& PA::effects() {
  static const std::vector<Effect> table = {
      {"bullet_fire", &create_bullet_fire},     {"bomb_fire", &create_bomb_fire},
      {"mine_deploy", &create_mine_deploy},     {"burst_fire", &create_burst_fire},
      {"thor_fire", &create_thor_fire},         {"repel_fire", &create_repel_fire},
      {"bullet_hit", &create_bullet_hit},       {"bomb_explode", &create_bomb_explode},
      {"mine_explode", &create_mine_explode},   {"mine_trigger", &create_mine_trigger},
      {"bomb_bounce", &create_bomb_bounce},     {"ship_explode", &create_ship_explode},
      {"engine_loop", &create_engine_loop},     {"afterburner", &create_afterburner},
      {"cloak_on", &create_cloak_on},           {"cloak_off", &create_cloak_off},
      {"warp_charge", &create_warp_charge},     {"warp_activate", &create_warp_activate},
      {"prize_collect", &create_prize_collect}, {"upgrade", &create_upgrade},
      {"ui_click", &create_ui_click},           {"ui_hover", &create_ui_hover},
      {"ui_back", &create_ui_back},             {"notification", &create_notification},
      {"low_energy", &create_low_energy},       {"flag_taken", &create_flag_taken},
      {"flag_captured", &create_flag_captured}, {"flag_returned", &create_flag_returned},
      {"black_hole_ambient", &create_black_hole_ambient}, {"solar_flare", &create_solar_flare},
      {"asteroid_hit", &create_asteroid_hit},
  };
  return table;
}

}  // namespace game
