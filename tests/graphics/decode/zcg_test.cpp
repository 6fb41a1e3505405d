// The engine picture format: round trips for every method, damaged parts, the header's checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "core/worker_pool.h"
#include "graphics/decode/decode_fixture.h"
#include "graphics/decode/picture.h"
#include "graphics/decode/zcg_format.h"
#include "storage/codecs.h"

namespace zv {
namespace {

// Each test decodes into the one Picture `pic`, which is freed before every decode and again in
// TearDown, so a loop may decode many files in a row without leaking the earlier pictures.
class Zcg : public test::DecodeTest {
 protected:
  void TearDown() override {
    picture_free(pic);
    // Cleared after each test so the engine's stop flag starts false in the next one.
    engine().stop_requested.store(false);
  }
  // Straight through the decoder: nothing is reported.
  DecodeFailure decode(const std::vector<uint8_t>& f) {
    picture_free(pic);
    // Only the failure kind is kept here, so tests through this path check nothing but the
    // returned DecodeFailure and the pixels.
    return decode_zcg(f.data(), f.size(), pic).failure;
  }
  // As the loader decodes: failures told.
  int decode_and_tell(const std::vector<uint8_t>& f) {
    picture_free(pic);
    // Returns the loader's status (0 when a picture came out, -1 in the damaged-part case below)
    // and sets the message read by last_picture_message().
    return decode_picture_now(f.data(), f.size(), kKindZcg, pic, "t.zcg");
  }
  Picture pic;
};

// Four bytes per pixel, w * h pixels; each byte is odd and so never zero, and the i / 97 term
// shifts the values so they do not simply repeat every 256 bytes.
std::vector<uint8_t> gradient(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7 + i / 97) | 1);
  return px;
}

// Both parts on workers 0 and 1, or in turn on the decode thread.
class ZcgWorkers : public Zcg, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Zcg::SetUp();
    // The jobs are registered before any pool exists; with a parameter of 1 no pool is made and
    // worker_count() must still report 1.
    register_zcg_jobs();
    if (GetParam() > 1) {
      ASSERT_EQ(create_worker_pool(GetParam()), 0);
    }
    ASSERT_EQ(worker_count(), GetParam());
  }
  void TearDown() override {
    // The pool is stopped before the base TearDown frees `pic`.
    stop_worker_pool();
    Zcg::TearDown();
  }
};

// 1 runs with no pool; 2 and 3 start a pool of that many workers.
INSTANTIATE_TEST_SUITE_P(Pool, ZcgWorkers, ::testing::Values(1, 2, 3));

TEST_P(ZcgWorkers, EveryMethodRoundTrips) {
  for (int w : {1, 37}) {
    for (int h : {1, 23}) {
      std::vector<uint8_t> px = gradient(w, h);
      // Every method from kZcgStored through kZcgWebp is tried, for sizes as small as 1 x 1.
      for (int m = kZcgStored; m <= kZcgWebp; ++m) {
        SCOPED_TRACE(std::to_string(m) + " " + std::to_string(w) + "x" + std::to_string(h));
        std::vector<uint8_t> f = write_zcg(px.data(), w, h, m);
        ASSERT_FALSE(f.empty());
        ASSERT_EQ(decode(f), DecodeFailure::kNone);
        EXPECT_EQ(pic.has_alpha, 1);
        // Only the first w * h * 4 bytes are compared, and a clean decode leaves the message
        // empty.
        EXPECT_EQ(std::vector<uint8_t>(pic.pixels, pic.pixels + px.size()), px);
        EXPECT_EQ(last_picture_message(), "");
      }
    }
  }
}

TEST_F(Zcg, StoredTwoByTwo) {
  // A 56-byte header and 16 bytes of pixels: a 2 x 2 picture at 4 bytes a pixel.
  std::vector<uint8_t> f(56 + 16);
  std::memcpy(f.data(), kZcgMagic, 4);
  store_u32(&f[4], 2);
  store_u32(&f[8], 2);
  // Offsets 32 and 48 hold each part's unpacked size and 36 and 52 its bytes in the file; 8 + 8 =
  // 16 unpacked bytes, one row per part, and the method word at 16 stays 0.
  store_u32(&f[32], 8);
  store_u32(&f[36], 8);
  store_u32(&f[48], 8);
  store_u32(&f[52], 8);
  for (int i = 0; i < 16; ++i) f[56 + i] = static_cast<uint8_t>(0xA0 + i);
  ASSERT_EQ(decode(f), DecodeFailure::kNone);
  EXPECT_EQ(std::vector<uint8_t>(pic.pixels, pic.pixels + 16),
            std::vector<uint8_t>(f.begin() + 56, f.end()));
}

TEST_F(Zcg, WrongMagicStillDecodes) {
  std::vector<uint8_t> px = gradient(4, 4);
  std::vector<uint8_t> f = write_zcg(px.data(), 4, 4, kZcgZlib);
  f[0] = 'X';
  // A bad magic is reported as a message, yet the picture is still decoded in full.
  ASSERT_EQ(decode_and_tell(f), 0);
  EXPECT_EQ(last_picture_message(), "File Check Error.");
  EXPECT_EQ(std::vector<uint8_t>(pic.pixels, pic.pixels + px.size()), px);
}

TEST_P(ZcgWorkers, DamagedSecondPartKeepsTheFirst) {
  struct Case {
    int32_t method;
    const char* message;
  } cases[] = {{kZcgZlib, "Uncompress Status Error 2."},
               {kZcgSnappy, "Uncompress Status Error 1."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    std::vector<uint8_t> px = gradient(8, 6);
    std::vector<uint8_t> f = write_zcg(px.data(), 8, 6, c.method);
    uint32_t part1 = load_u32(&f[36]);
    // Part 2 starts at 56 + part1; its first two bytes are kept and every later byte is flipped,
    // while part 1 is left whole.
    for (size_t i = 56 + part1 + 2; i < f.size(); ++i) f[i] ^= 0x5A;
    clear_picture_message();
    EXPECT_EQ(decode_and_tell(f), -1);
    EXPECT_EQ(last_picture_message(), c.message);
    EXPECT_EQ(first_error_code(), 0);  // a message only: the game goes on
    // Part 1 holds the upper half of the 6 rows: 8 wide * 3 rows * 4 bytes = 96 bytes that must
    // survive.
    size_t upper = 8 * 3 * 4;
    EXPECT_EQ(std::vector<uint8_t>(pic.pixels, pic.pixels + upper),
              std::vector<uint8_t>(px.begin(), px.begin() + upper));
  }
}

TEST_F(Zcg, UnknownMethodLeavesAZeroedPicture) {
  std::vector<uint8_t> px = gradient(3, 3);
  std::vector<uint8_t> f = write_zcg(px.data(), 3, 3, kZcgStored);
  // Method 7 is outside the known ones: no failure is reported, but all 3 * 3 * 4 = 36 bytes stay
  // zero.
  store_u32(&f[16], 7);
  ASSERT_EQ(decode(f), DecodeFailure::kNone);
  EXPECT_EQ(std::vector<uint8_t>(pic.pixels, pic.pixels + 36), std::vector<uint8_t>(36, 0));
}

TEST_F(Zcg, MalformedHeadersAreRefused) {
  std::vector<uint8_t> px = gradient(4, 4);
  std::vector<uint8_t> ok = write_zcg(px.data(), 4, 4, kZcgZlib);
  std::vector<uint8_t> webp = write_zcg(px.data(), 4, 4, kZcgWebp);
  std::vector<uint8_t> stored = write_zcg(px.data(), 4, 4, kZcgStored);
  std::vector<uint8_t> webp8 = write_zcg(gradient(8, 4).data(), 8, 4, kZcgWebp);
  // `f` is taken by value and returned changed, so the base files stay intact and calls can be
  // nested to set several fields.
  auto with = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
    store_u32(&f[at], v);
    return f;
  };
  // A WebP picture 8 wide in a file that says 4: each part then has the wrong width.
  std::vector<uint8_t> narrow = with(with(with(webp8, 4, 4), 32, 32), 48, 32);
  struct Case {
    const char* what;
    std::vector<uint8_t> f;
    DecodeFailure failure;
  } cases[] = {
      {"header only", std::vector<uint8_t>(ok.begin(), ok.begin() + 56), DecodeFailure::kDamaged},
      {"short", std::vector<uint8_t>(ok.begin(), ok.begin() + 55), DecodeFailure::kDamaged},
      {"width 8193", with(ok, 4, 8193), DecodeFailure::kTooLarge},
      {"height 0", with(ok, 8, 0), DecodeFailure::kDamaged},
      {"width negative", with(ok, 4, 0xFFFFFFFF), DecodeFailure::kDamaged},
      {"sizes do not add up", with(ok, 32, 60), DecodeFailure::kDamaged},
      {"part 1 past the end", with(ok, 36, 0x7FFFFFFF), DecodeFailure::kDamaged},
      {"part 2 past the end", with(ok, 52, 0xFFFFFFFF), DecodeFailure::kDamaged},
      {"stored part longer than its room", with(with(stored, 36, 40), 52, 24),
       DecodeFailure::kDamaged},
      // Sizes the parts' bytes could never fill are refused before the picture is allocated.
      {"8192 x 8192 from a few zlib bytes",
       with(with(with(with(ok, 4, 8192), 8, 8192), 32, 0x8000000), 48, 0x8000000),
       DecodeFailure::kDamaged},
      {"webp part of another width", narrow, DecodeFailure::kUncompress1},
      {"webp part rows differ", with(with(webp, 32, 48), 48, 16), DecodeFailure::kUncompress1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.f), c.failure);
    // Only damaged headers must leave no pixels; the WebP failures come after the picture exists.
    if (c.failure == DecodeFailure::kDamaged) {
      EXPECT_EQ(pic.pixels, nullptr);
    }
  }
  EXPECT_EQ(first_error_code(), 0);  // the decoder only says what failed
}

}  // namespace
}  // namespace zv
