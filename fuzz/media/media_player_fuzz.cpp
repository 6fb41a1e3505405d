// A movie file of arbitrary bytes opened and played to its end: our file callbacks, the
// container whitelist, the decoders' error paths, the sound conversion and the picture
// conversion must never crash, read outside their buffers or loop for ever.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "movie/media_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/zv_media_fuzz_" + std::to_string(getpid());
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  zv::MediaPlayer* p = zv::media_player_open(path, true);
  if (p) {
    for (int64_t ms = 0; ms <= 5000 && !zv::media_player_finished(*p, ms); ms += 50) {
      zv::media_player_advance(*p, ms);
      zv::media_player_picture(*p, 17, 13);
    }
    zv::media_player_close(p);
  }
  return 0;
}
