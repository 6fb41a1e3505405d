// An Ogg Theora movie of arbitrary bytes opened from memory and played for a few frames, forward,
// skipping and back: the page sync, the stream choice, the header checks, the picture crop and
// the converter must never read or write outside their buffers.
#include <cstdint>
#include <vector>

#include "movie/theora_convert.h"
#include "movie/theora_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact size: the sanitizers see any step outside it.
  std::vector<uint8_t> bytes(data, data + size);
  bytes.shrink_to_fit();
  zv::TheoraStream s;
  if (zv::open_theora_stream(s, bytes.data(), bytes.size()) != zv::TheoraOpen::kOk) return 0;
  // Pictures of a few megapixels at most keep each run short.
  const uint64_t area = uint64_t{s.info.frame_width} * s.info.frame_height;
  if (area <= (uint64_t{1} << 22)) {
    std::vector<uint8_t> out;
    for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{3}, int64_t{2}, s.total_frames - 1}) {
      zv::YCbCrView v;
      if (zv::decode_theora_frame(s, n, v) != 1) continue;
      out.assign(static_cast<size_t>(v.width) * v.height * 4, 0);
      zv::convert_ycbcr_to_bgra(v, out.data(), static_cast<ptrdiff_t>(v.width) * 4, v.width,
                                v.height);
    }
  }
  zv::close_theora_stream(s);
  return 0;
}
