// The audio device: something that pulls mixed sound from the engine as interleaved stereo float
// frames at its own rate. The desktop device (SDL2) calls the pull routine on its own thread; the
// pull routine must then never block or allocate. Without a device (headless runs, or no device
// could be opened) the engine mixes on its own clock instead and may hand the result to the
// capture file below.
#pragma once

#include <cstdint>
#include <string>

namespace zv::platform {

// Fills `frames` stereo frames (2 × frames floats, left first) at the device's rate.
using AudioPull = void (*)(float* out, int frames, void* user);

struct AudioDevice {
  const char* name;
  // Opens the device and starts pulling; `rate` receives the device's frames per second. False
  // when there is no device to open.
  bool (*open)(AudioPull pull, void* user, int& rate);
  // Stops pulling (no pull runs after it returns) and closes the device.
  void (*close)();
};

// The desktop audio device, set by the program that links a desktop backend (nullptr: none).
const AudioDevice* desktop_audio_device();
void set_desktop_audio_device(const AudioDevice* device);

// Rate of the mixing done without a device (headless runs, and runs whose device failed).
int clocked_audio_rate();
void set_clocked_audio_rate(int rate);  // tests: a file's own rate makes the output sample-exact

// The headless clock calls this hook after every advance of its virtual time (sound mixes up to
// the new time there). Called on the thread that ends the frame.
void set_headless_clock_hook(void (*hook)());
void run_headless_clock_hook();

// The capture file of a headless run (--audio-out): a 16-bit stereo WAV at the given rate,
// written as the run goes and completed by audio_capture_close. False when it cannot be created
// or written (said once on stderr).
bool audio_capture_open(const std::string& path, int rate);
bool audio_capture_active();
void audio_capture_write(const float* frames, int count);
bool audio_capture_close();

}  // namespace zv::platform
