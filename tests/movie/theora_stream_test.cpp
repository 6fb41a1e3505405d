// Theora decoding from memory against ffmpeg's decode of the same files: the Y'CbCr planes
// exactly, the BGRA pictures within 2 per channel; the vector converter against its plain twin;
// damaged and foreign input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "movie/movie_fixtures.h"
#include "movie/theora_convert.h"
#include "movie/theora_stream.h"

namespace zv {
namespace {

using test::kMovies;
using test::MovieFixture;

// Owns the file's bytes as well as the stream opened over `bytes.data()`, so they stay alive while
// the stream decodes. The destructor closes the stream before the members are destroyed, and it
// does so whatever `result` says.
struct Opened {
  std::vector<uint8_t> bytes;
  TheoraStream s;
  explicit Opened(const std::string& name) {
    bytes = test::read_bytes(test::movie_dir() / name);
    result = open_theora_stream(s, bytes.data(), bytes.size());
  }
  ~Opened() { close_theora_stream(s); }
  TheoraOpen result;
};

// Only 4:4:4 keeps full-width chroma. The other layouts halve the width, rounding up, so a width
// of 65 gives 33.
int chroma_w(const MovieFixture& m) {
  return std::string(m.pixel_format) == "yuv444p" ? m.width : (m.width + 1) / 2;
}
// Only 4:2:0 halves the chroma height, rounding up, so a height of 45 gives 23. 4:2:2 and 4:4:4
// keep every row.
int chroma_h(const MovieFixture& m) {
  return std::string(m.pixel_format) == "yuv420p" ? (m.height + 1) / 2 : m.height;
}

// Compares one plane of the view with its place in ffmpeg's raw frame; false on the first
// difference.
bool same_plane(const YCbCrView& v, int p, const uint8_t* ref, int w, int h) {
  // The decoded plane is walked with its own stride, but ffmpeg's raw frame packs each row in
  // exactly `w` bytes with no padding.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (v.plane[p][y * v.stride[p] + x] != ref[y * w + x]) {
        ADD_FAILURE() << "plane " << p << " differs at " << x << "," << y;
        return false;
      }
  return true;
}

// Each fixture is decoded frame by frame, in order. The three planes must equal ffmpeg's picture
// byte for byte, while the BGRA output only feeds the largest channel difference seen across all
// frames.
TEST(TheoraStream, FramesMatchTheReferenceDecode) {
  ASSERT_FALSE(test::movie_dir().empty()) << "ffmpeg could not make the movie fixtures";
  for (const MovieFixture& m : kMovies) {
    SCOPED_TRACE(m.name);
    Opened o(std::string(m.name) + ".ogv");
    ASSERT_EQ(o.result, TheoraOpen::kOk);
    EXPECT_EQ(o.s.total_frames, m.frames);
    const auto yuv = test::read_bytes(test::movie_dir() / (std::string(m.name) + ".ogv.yuv"));
    const auto bgra = test::read_bytes(test::movie_dir() / (std::string(m.name) + ".ogv.bgra"));
    const auto pts = test::reference_frames(test::movie_dir() / (std::string(m.name) + ".ogv.pts"));
    // For a 64 x 48 yuv420p movie, luma is 3072 and each chroma plane is 32 * 24 = 768. That makes
    // 4608 bytes per Y'CbCr frame and 12288 per BGRA frame.
    const size_t luma = size_t(m.width) * m.height, chroma = size_t(chroma_w(m)) * chroma_h(m);
    const size_t frame_yuv = luma + 2 * chroma, frame_bgra = luma * 4;
    // `pts[0]` must be 0 so that `k = 0` is a valid picture for frame 0. The size check requires
    // one raw frame per pts entry.
    ASSERT_FALSE(pts.empty());
    ASSERT_EQ(pts[0], 0);
    ASSERT_EQ(yuv.size(), frame_yuv * pts.size());
    std::vector<uint8_t> out(frame_bgra);
    int worst = 0;
    size_t k = 0;  // the reference picture frame n shows
    // pts lists the frame numbers at which each reference picture begins. `k` advances to the last
    // entry not after `n`, so a frame ffmpeg did not emit reuses the picture before it. For
    // example, with pts {0, 1, 3}, frame 2 maps to `k = 1`.
    for (int n = 0; n < m.frames; ++n) {
      while (k + 1 < pts.size() && pts[k + 1] <= n) ++k;
      YCbCrView v;
      ASSERT_EQ(decode_theora_frame(o.s, n, v), 1) << "frame " << n;
      ASSERT_EQ(v.width, m.width);
      ASSERT_EQ(v.height, m.height);
      const uint8_t* ref = yuv.data() + frame_yuv * k;
      ASSERT_TRUE(same_plane(v, 0, ref, m.width, m.height)) << "frame " << n;
      ASSERT_TRUE(same_plane(v, 1, ref + luma, chroma_w(m), chroma_h(m))) << "frame " << n;
      ASSERT_TRUE(same_plane(v, 2, ref + luma + chroma, chroma_w(m), chroma_h(m)));
      // The destination stride is `width * 4`, so the output is packed exactly like the reference
      // BGRA file.
      convert_ycbcr_to_bgra(v, out.data(), m.width * 4, m.width, m.height);
      const uint8_t* want = bgra.data() + frame_bgra * k;
      // The comparison runs over every byte, including alpha.
      for (size_t i = 0; i < frame_bgra; ++i) worst = std::max(worst, std::abs(out[i] - want[i]));
    }
    EXPECT_LE(worst, 2);
    YCbCrView v;
    // Asking for frame `m.frames`, one past the last, yields 0 and no new picture.
    EXPECT_EQ(decode_theora_frame(o.s, m.frames, v), 0);  // past the last frame
  }
}

// Frame 50 is decoded straight after opening. Asking for it again gives 0, while going back to
// frame 10 still produces frame 10's reference picture.
TEST(TheoraStream, GoesBackByStartingAgainAndSkipsWithoutRepeating) {
  ASSERT_FALSE(test::movie_dir().empty());
  Opened o("m420.ogv");
  ASSERT_EQ(o.result, TheoraOpen::kOk);
  const auto yuv = test::read_bytes(test::movie_dir() / "m420.ogv.yuv");
  const auto pts = test::reference_frames(test::movie_dir() / "m420.ogv.pts");
  // 64 * 48 luma plus two 32 * 24 chroma planes makes 4608 bytes, which is the same as 64 * 48 * 3
  // / 2.
  const size_t frame = 64 * 48 * 3 / 2;
  // Uses the same pts-to-picture mapping as the test above.
  auto picture_of = [&](int n) {
    size_t k = 0;
    while (k + 1 < pts.size() && pts[k + 1] <= n) ++k;
    return yuv.data() + frame * k;
  };
  YCbCrView v;
  ASSERT_EQ(decode_theora_frame(o.s, 50, v), 1);
  EXPECT_TRUE(same_plane(v, 0, picture_of(50), 64, 48));
  EXPECT_EQ(decode_theora_frame(o.s, 50, v), 0);  // nothing new to show
  ASSERT_EQ(decode_theora_frame(o.s, 10, v), 1);
  EXPECT_TRUE(same_plane(v, 0, picture_of(10), 64, 48));
}

TEST(TheoraStream, DamagedAndForeignInput) {
  ASSERT_FALSE(test::movie_dir().empty());
  {
    // The count comes from the last whole page; decoding stops quietly where the data ends.
    Opened o("cut.ogv");
    ASSERT_EQ(o.result, TheoraOpen::kOk);
    EXPECT_GT(o.s.total_frames, 0);
    // Since the count is below 90, frame 89 is at or past `total_frames`, which is why it must
    // give 0.
    EXPECT_LT(o.s.total_frames, 90);
    YCbCrView v;
    for (int64_t n = 0; n < o.s.total_frames; ++n) EXPECT_EQ(decode_theora_frame(o.s, n, v), 1);
    EXPECT_EQ(decode_theora_frame(o.s, 89, v), 0);
  }
  // A file whose data does not open as Theora is rejected rather than opened empty.
  EXPECT_EQ(Opened("headers.ogv").result, TheoraOpen::kNotTheora);
  std::vector<uint8_t> noise(5000);
  // The fixed seed makes the noise the same on every run.
  std::mt19937 rng(7);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  TheoraStream s;
  EXPECT_EQ(open_theora_stream(s, noise.data(), noise.size()), TheoraOpen::kNotTheora);
  // A null pointer with a size of zero is also reported as kNotTheora.
  EXPECT_EQ(open_theora_stream(s, nullptr, 0), TheoraOpen::kNotTheora);
}

// Each case gives the bytes expected back from a 10-byte source. A negative position or count, a
// count of 0, and a position at or past the end all give 0. The pair {INT64_MAX, INT64_MAX} must
// give 0, and {2, INT64_MAX} must give 8, the bytes left after position 2, so the clamping cannot
// depend on position + count staying in range.
TEST(TheoraStream, ReadNeverGoesPastTheEndNorBelowZero) {
  const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    int64_t position, count, want;
  } cases[] = {{0, 4, 4},        {8, 4, 2},  {10, 4, 0}, {11, 4, 0},
               {-1, 4, 0},       {3, -5, 0}, {3, 0, 0},  {INT64_MAX, INT64_MAX, 0},
               {2, INT64_MAX, 8}};
  for (const Case& c : cases) {
    // The 16-byte destination holds more than the at most 10 bytes any case copies.
    uint8_t dest[16] = {};
    EXPECT_EQ(read_movie_bytes(data, sizeof data, dest, c.position, c.count), c.want)
        << c.position << " " << c.count;
    if (c.want > 0) {
      EXPECT_EQ(dest[0], data[c.position]);
    }
  }
}

// Random planes of every layout, odd sizes and both chroma phases: the vector converters write
// exactly what the plain one writes, and nothing beyond the width asked for. (A level the
// processor lacks runs as the best one it has.)
TEST(TheoraConvert, VectorMatchesScalar) {
  std::mt19937 rng(1);
  std::vector<uint8_t> planes[3];
  for (auto& p : planes) {
    // 80 x 40 planes with stride 80 cover every width tried (at most 65) over 9 rows, for both
    // luma and chroma.
    p.resize(80 * 40);
    for (uint8_t& b : p) b = static_cast<uint8_t>(rng());
  }
  for (ChromaLayout layout : {ChromaLayout::k420, ChromaLayout::k422, ChromaLayout::k444}) {
    // The widths straddle multiples of 16 and 32 bytes, the SSE2 and AVX2 register widths, so
    // partial tails are exercised.
    for (int width : {1, 15, 16, 17, 33, 63, 64, 65}) {
      for (uint8_t phase : {0, 1}) {
        YCbCrView v;
        v.layout = layout;
        v.width = width, v.height = 9;
        // A horizontal phase only applies when chroma is subsampled across, and a row phase only
        // applies for 4:2:0.
        v.chroma_phase = layout == ChromaLayout::k444 ? 0 : phase;
        v.chroma_row_phase = layout == ChromaLayout::k420 ? phase : 0;
        for (int p = 0; p < 3; ++p) v.plane[p] = planes[p].data(), v.stride[p] = 80;
        // 0xAB is a sentinel. The byte right after row 0's last pixel must still hold it, and
        // since width * 4 is at most 260 of the 320-byte rows, the sentinel is always inside the
        // buffer.
        std::vector<uint8_t> plain(80 * 4 * 9, 0xAB);
        convert_ycbcr_to_bgra(v, plain.data(), 80 * 4, width, 9, ConvertLevel::kScalar);
        EXPECT_EQ(plain[width * 4], 0xAB);
        for (ConvertLevel level : {ConvertLevel::kSse2, ConvertLevel::kAvx2}) {
          std::vector<uint8_t> out(80 * 4 * 9, 0xAB);
          convert_ycbcr_to_bgra(v, out.data(), 80 * 4, width, 9, level);
          // The whole buffer is compared, sentinel padding included, so a write past `width` by a
          // vector level fails here.
          ASSERT_EQ(out, plain) << "layout " << int(layout) << " width " << width << " level "
                                << int(level);
        }
      }
    }
  }
}

// Every Y'CbCr triple: the integer form stays within 1 of the exact matrix.
TEST(TheoraConvert, AllInputsNearTheExactMatrix) {
  // There is one pixel per (Cb, Cr) pair. Looping over all 256 Y' values covers every triple, 2^24
  // in all.
  std::vector<uint8_t> y(256 * 256), cb(256 * 256), cr(256 * 256), out(256 * 256 * 4);
  YCbCrView v;
  v.layout = ChromaLayout::k444;
  v.width = v.height = 256;
  v.plane[0] = y.data(), v.plane[1] = cb.data(), v.plane[2] = cr.data();
  v.stride[0] = v.stride[1] = v.stride[2] = 256;
  auto clamp = [](double d) { return d < 0 ? 0.0 : d > 255 ? 255.0 : d; };
  int worst = 0;
  for (int yy = 0; yy < 256; ++yy) {
    for (int i = 0; i < 256 * 256; ++i) {
      // `i & 255` gives Cb and `i >> 8` gives Cr, so `i = 0x1234` means Cb 0x34 and Cr 0x12.
      y[i] = static_cast<uint8_t>(yy), cb[i] = static_cast<uint8_t>(i & 255);
      cr[i] = static_cast<uint8_t>(i >> 8);
    }
    convert_ycbcr_to_bgra(v, out.data(), 256 * 4, 256, 256);
    for (int i = 0; i < 256 * 256; ++i) {
      // These are BT.601 studio-range coefficients, with 1.164383 being 255 / 219.
      const double l = 1.164383 * (yy - 16), u = cb[i] - 128.0, w = cr[i] - 128.0;
      // The values are ordered B, G, R to match the byte order of the output.
      const double want[3] = {clamp(l + 2.017232 * u), clamp(l - 0.391762 * u - 0.812968 * w),
                              clamp(l + 1.596027 * w)};
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, static_cast<int>(std::abs(out[i * 4 + c] - std::lround(want[c]))));
      ASSERT_EQ(out[i * 4 + 3], 255);
    }
  }
  EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace zv
