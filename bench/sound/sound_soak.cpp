// Soak: 16 looping Ogg Vorbis voices on the desktop audio device (or, without one, on the sound
// thread's own clock) for a number of minutes, counting underruns: a voice whose cursor moved
// half its buffer or more between two turns of the sound thread. Not run by any test.
//   bench_sound_soak [MINUTES]   (default 10; needs sox and oggenc to make the files)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/engine_state.h"
#include "core/object_tree.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_audio.h"
#include "sound/sound.h"
#include "sound/sound_command.h"
#include "storage/loader.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

Clock::time_point g_start = Clock::now();

uint32_t real_ticks() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_start).count());
}

bool make_files(const fs::path& dir) {
  fs::create_directories(dir);
  for (int i = 0; i < 16; ++i) {
    fs::path ogg = dir / ("loop" + std::to_string(i) + ".ogg");
    if (fs::exists(ogg)) continue;
    std::string wav = (dir / "tmp.wav").string();
    std::string cmd = "sox -n -r " + std::string(i % 2 ? "44100" : "48000") + " -c 2 -b 16 '" +
                      wav + "' synth " + std::to_string(3 + i % 5) + " pluck " +
                      std::to_string(220 + 30 * i) + " vol 0.3 && oggenc -Q -o '" + ogg.string() +
                      "' '" + wav + "'";
    if (std::system(cmd.c_str()) != 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
  fs::path dir = fs::temp_directory_path() / "zv_sound_soak";
  if (!make_files(dir)) {
    std::fputs("cannot make the Ogg files (sox and oggenc are needed)\n", stderr);
    return 1;
  }
  static zv::platform::Backend clock = zv::platform::headless_backend();
  clock.ticks = real_ticks;
  zv::platform::set_backend(clock);
  zv::platform::set_desktop_audio_device(&zv::platform::sdl_audio_device());
  zv::set_resource_root(dir.string());
  if (zv::create_object_roots() != 0) return 1;
  zv::sound::SoundStartOptions options;
  if (zv::sound::start_sound_system(options) != 0) return 1;
  for (int i = 0; i < 16; ++i) {
    zv::sound::SoundArgs a;
    a.path = "v" + std::to_string(i);
    a.file = "loop" + std::to_string(i);
    a.given[0] = a.given[2] = a.given[3] = a.given[10] = a.given[5] = true;
    a.value[3] = 1;
    a.value[10] = 64;
    a.value[5] = 1000;
    zv::sound::sound_command(a, "SOUND");
  }
  auto end = Clock::now() + std::chrono::minutes(minutes);
  int seconds = 0;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (++seconds % 30 == 0) {
      std::printf("%4d s: %llu underruns\n", seconds,
                  static_cast<unsigned long long>(zv::sound::sound_underruns()));
      std::fflush(stdout);
    }
  }
  uint64_t underruns = zv::sound::sound_underruns();
  zv::request_stop();
  zv::sound::stop_sound_system();
  std::printf("16 Ogg voices for %d minutes: %llu underruns\n", minutes,
              static_cast<unsigned long long>(underruns));
  return underruns == 0 ? 0 : 1;
}
