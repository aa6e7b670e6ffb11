/*
 * Sounds voices through OpenAL. A voice gets a source on its first play and finds it again by its
 * handle; a clip gets one buffer, shared by the voices that play it. play joins the two and starts
 * the source, update passes on the current parameters and notices when the source has stopped, and
 * end_frame occasionally frees the buffers of clips that are gone. Output goes to a device or,
 * outside the browser, to a loopback device from which render fetches the mix.
 */
#include "engine/audio/backend/openal_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#include <AL/alext.h>
#endif

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/audio_voice.h"
#include "engine/audio/backend/mp3_decoder.h"
#include "engine/core/scene_tree.h"

namespace vz {

// Owns device, context, sources and buffers. The destructor skips what is null, so an open that
// fails halfway cleans up simply by dropping this object.
struct OpenALBackend::Impl {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  int mix_rate = 44100;
#ifndef __EMSCRIPTEN__
  LPALCRENDERSAMPLESSOFT render_samples = nullptr;
#endif
  std::vector<ALuint> sources;  // by voice handle; 0 = free slot
  // The weak reference does not keep the clip alive. It also tells whether the entry still means
  // the same clip, as the map's key is only an address.
  struct Buffer {
    std::weak_ptr<AudioStream> stream;
    ALuint id = 0;
  };
  std::unordered_map<const AudioStream*, Buffer> buffers;
  int frames_since_purge = 0;

  // Several backends may live at once (tests); each call speaks to its own.
  void current() const {
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }

  // Returns 0 for a voice without a source: no handle yet, or a slot already freed.
  ALuint source(const AudioVoice& v) const {
    if (v.handle < 0 || v.handle >= static_cast<int>(sources.size())) return 0;
    return sources[v.handle];
  }

  ALuint ensure_source(AudioVoice& v) {
    if (ALuint s = source(v)) return s;
    // Clears any older error, so that the check below sees only that of alGenSources.
    alGetError();
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR || s == 0) return 0;
    // The default maximum is 1 and would cut off louder levels; 16 equals the cap in
    // AudioSystem::get_bus_gain.
    alSourcef(s, AL_MAX_GAIN, 16.0f);
    // Handles are indexes, so slots are reused and not shifted: if slot 1 of 0, 1 and 2 is free,
    // the new voice takes 1 and the others keep theirs.
    auto free_slot = std::find(sources.begin(), sources.end(), 0u);
    if (free_slot == sources.end()) {
      sources.push_back(s);
      v.handle = static_cast<int>(sources.size()) - 1;
    } else {
      *free_slot = s;
      v.handle = static_cast<int>(free_slot - sources.begin());
    }
    return s;
  }

  ALuint buffer_for(const std::shared_ptr<AudioStream>& stream) {
    if (!stream || stream->data.empty()) return 0;
    auto it = buffers.find(stream.get());
    if (it != buffers.end()) {
      if (it->second.stream.lock() == stream) return it->second.id;
      alDeleteBuffers(1, &it->second.id);  // an old clip at the same address
      buffers.erase(it);
    }
    alGetError();
    ALuint b = 0;
    alGenBuffers(1, &b);
    // The size is in bytes: 1000 samples are passed as 2000.
    alBufferData(b, AL_FORMAT_MONO16, stream->data.data(), static_cast<ALsizei>(stream->data.size() * sizeof(int16_t)),
                 stream->mix_rate);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &b);
      return 0;
    }
    buffers[stream.get()] = {stream, b};
    return b;
  }

  void apply(ALuint s, const AudioVoice& v) {
    alSourcef(s, AL_GAIN, std::clamp(v.gain, 0.0f, 16.0f));
    // OpenAL requires a pitch above zero.
    alSourcef(s, AL_PITCH, std::max(v.pitch, 0.01f));
    if (v.positional) {
      alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
      alSource3f(s, AL_POSITION, v.position.x, v.position.y, v.position.z);
    } else {
      // Relative to the listener at distance zero, the sound stays centred wherever the listener
      // goes.
      alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
  }

  void purge() {
    for (auto it = buffers.begin(); it != buffers.end();) {
      if (it->second.stream.expired()) {
        alDeleteBuffers(1, &it->second.id);
        it = buffers.erase(it);
      } else {
        ++it;
      }
    }
  }

  ~Impl() {
    if (context) {
      current();
      // Sources go before buffers, because OpenAL refuses to delete a buffer that a source still
      // uses.
      for (ALuint s : sources)
        if (s) {
          alSourceStop(s);
          alDeleteSources(1, &s);
        }
      for (auto& [_, b] : buffers) alDeleteBuffers(1, &b.id);
      // A context must not be current when destroyed, and the device can be closed only once its
      // contexts are gone.
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }
};

namespace {
bool make_context(OpenALBackend* /*unused*/, ALCdevice* device, const ALCint* attrs, ALCcontext** out) {
  *out = alcCreateContext(device, attrs);
  if (!*out) return false;
  alcMakeContextCurrent(*out);
  // Distance is applied by the audio system; the device only pans.
  alDistanceModel(AL_NONE);
  return true;
}
}  // namespace

OpenALBackend::OpenALBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, as unique_ptr needs the full type to delete it.
OpenALBackend::~OpenALBackend() = default;

std::unique_ptr<OpenALBackend> OpenALBackend::open_device(const char* device_name) {
  auto impl = std::make_unique<Impl>();
  // A null name opens the default device.
  impl->device = alcOpenDevice(device_name);
  if (!impl->device) return nullptr;
  if (!make_context(nullptr, impl->device, nullptr, &impl->context)) return nullptr;
  ALCint rate = 0;
  alcGetIntegerv(impl->device, ALC_FREQUENCY, 1, &rate);
  // Takes over the device's own rate; without one the default stays.
  if (rate > 0) impl->mix_rate = rate;
#ifdef __EMSCRIPTEN__
  // Browsers hold a page's sound suspended until the player presses a key,
  // clicks or touches: the first such gesture resumes every context.
  emscripten_run_script(R"js(
    (function() {
      var resume = function() {
        for (var id in AL.contexts) {
          var c = AL.contexts[id];
          if (c && c.audioCtx && c.audioCtx.state === "suspended") c.audioCtx.resume();
        }
      };
      ["keydown", "mousedown", "touchstart", "pointerdown"].forEach(function(type) {
        window.addEventListener(type, resume, {capture: true});
      });
    })();
  )js");
#endif
  return std::unique_ptr<OpenALBackend>(new OpenALBackend(std::move(impl)));
}

#ifdef __EMSCRIPTEN__
// No loopback device in the browser.
std::unique_ptr<OpenALBackend> OpenALBackend::open_loopback(int) { return nullptr; }
void OpenALBackend::render(float*, int) {}
#else
std::unique_ptr<OpenALBackend> OpenALBackend::open_loopback(int mix_rate) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
  // Extension functions are looked up at run time, so a library without them leads to null here.
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !render) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->device = open(nullptr);
  if (!impl->device) return nullptr;
  impl->loopback = true;
  impl->mix_rate = mix_rate;
  impl->render_samples = render;
  // Pairs of key and value, closed by 0. Stereo floats mean that render writes two values per
  // frame.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY, mix_rate, 0};
  if (!make_context(nullptr, impl->device, attrs, &impl->context)) return nullptr;
  return std::unique_ptr<OpenALBackend>(new OpenALBackend(std::move(impl)));
}

// `out` needs room for 2 * frames floats: 512 frames fill 1024.
void OpenALBackend::render(float* out, int frames) {
  if (!impl_->loopback || frames <= 0) return;
  impl_->current();
  impl_->render_samples(impl_->device, out, frames);
}
#endif

int OpenALBackend::get_mix_rate() const { return impl_->mix_rate; }

void OpenALBackend::play(AudioVoice& v, double from) {
  impl_->current();
  v.finished = false;
  ALuint s = impl_->ensure_source(v);
  ALuint b = impl_->buffer_for(v.stream);
  if (!s || !b) {
    // Nothing to sound (no source left, or a clip without samples): it ends at once.
    if (s) alSourceStop(s);
    v.playing = false;
    // The next mix collects this flag, so `finished` is emitted even though nothing sounded.
    v.finished = true;
    return;
  }
  // The buffer of a playing source cannot be exchanged, so it is stopped first.
  alSourceStop(s);
  alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
  alSourcei(s, AL_LOOPING, v.stream->loop ? AL_TRUE : AL_FALSE);
  // Set before the start, so that the first samples already have the right gain and place.
  impl_->apply(s, v);
  if (from > 0.0) alSourcef(s, AL_SEC_OFFSET, static_cast<float>(std::min(from, v.stream->get_length())));
  alSourcePlay(s);
  v.playing = true;
}

// The source stays with the voice, ready for the next play.
void OpenALBackend::stop(AudioVoice& v) {
  if (ALuint s = impl_->source(v)) {
    impl_->current();
    alSourceStop(s);
  }
  v.playing = false;
}

void OpenALBackend::release(AudioVoice& v) {
  if (ALuint s = impl_->source(v)) {
    impl_->current();
    alSourceStop(s);
    // Detaches the clip's buffer, which other voices may share and which stays in the cache.
    alSourcei(s, AL_BUFFER, 0);
    alDeleteSources(1, &s);
    // The slot is emptied but not erased, so other voices' handles remain valid.
    impl_->sources[v.handle] = 0;
  }
  v.handle = -1;
  v.playing = false;
}

// The device keeps its own time, so delta is not needed; the end of a clip is found by asking for
// the source's state. A looping source does not stop by itself.
void OpenALBackend::update(AudioVoice& v, double /*delta*/) {
  ALuint s = impl_->source(v);
  if (!s) return;
  impl_->current();
  impl_->apply(s, v);
  if (!v.playing) return;
  ALint state = AL_STOPPED;
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  if (state == AL_STOPPED) {
    v.playing = false;
    v.finished = true;
  }
}

double OpenALBackend::get_playback_position(const AudioVoice& v) const {
  ALuint s = impl_->source(v);
  // A voice that is not playing reports 0, not the place where it stopped.
  if (!s || !v.playing) return 0.0;
  impl_->current();
  ALfloat sec = 0.0f;
  alGetSourcef(s, AL_SEC_OFFSET, &sec);
  return sec;
}

void OpenALBackend::set_listener(const glm::vec3& p, const glm::vec3& f, const glm::vec3& u) {
  impl_->current();
  alListener3f(AL_POSITION, p.x, p.y, p.z);
  // OpenAL expects six values: the forward vector, then up.
  const ALfloat orientation[] = {f.x, f.y, f.z, u.x, u.y, u.z};
  alListenerfv(AL_ORIENTATION, orientation);
}

std::shared_ptr<AudioStream> OpenALBackend::decode_mp3(const std::string& path) { return Mp3Decoder::decode_file(path); }

void OpenALBackend::end_frame() {
  // Looks for dead clips once in 120 frames, about every 2 seconds at 60 frames a second.
  if (++impl_->frames_since_purge < 120) return;
  impl_->frames_since_purge = 0;
  impl_->current();
  impl_->purge();
}

bool install_openal_audio(SceneTree& tree) {
  auto backend = OpenALBackend::open_device();
  // Without a device the tree keeps the backend it has.
  if (!backend) return false;
  tree.extension<AudioSystem>().set_backend(std::move(backend));
  return true;
}

}  // namespace vz
