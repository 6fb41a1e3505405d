// The SDL2 audio device: one playback device pulling float stereo. SDL converts to whatever the
// hardware takes; the rate is the device's own, so the mixer resamples once, not twice.
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include "platform/sdl/sdl_calls.h"

namespace zv::platform {
namespace {

SDL_AudioDeviceID g_device = 0;
AudioPull g_pull = nullptr;
void* g_user = nullptr;

void callback(void* user, Uint8* stream, int length) {
  g_pull(reinterpret_cast<float*>(stream), length / static_cast<int>(2 * sizeof(float)), user);
}

bool sdl_audio_open(AudioPull pull, void* user, int& rate) {
  if (g_device != 0 || !pull || !load_sdl_library()) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = callback;
  want.userdata = user;
  SDL_AudioSpec have{};
  g_pull = pull;
  g_user = user;
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (g_device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  rate = have.freq;
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void sdl_audio_close() {
  if (g_device == 0) return;
  SDL_CloseAudioDevice(g_device);  // waits for a callback under way
  g_device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

constexpr AudioDevice kSdlAudio = {"sdl", sdl_audio_open, sdl_audio_close};

}  // namespace

const AudioDevice& sdl_audio_device() {
  return kSdlAudio;
}

}  // namespace zv::platform
