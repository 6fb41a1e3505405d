// Reading the engine picture format. Both parts land in the picture itself: no per-pixel work.
#include <cstring>

#include "common/byte_reader.h"
#include "core/errors.h"
#include "core/worker_pool.h"
#include "graphics/decode/picture.h"
#include "graphics/decode/zcg_format.h"
#include "storage/codecs.h"

namespace zv {
namespace {

// Word and pointer slots of a ZCG job record.
enum { kWordSrcLen, kWordCap, kWordWidth };
enum { kPtrSrc, kPtrDst, kPtrResult };

struct PartPlan {
  const uint8_t* src[2];
  size_t src_len[2];
  size_t offset[2];  // where each part starts in the picture
  size_t cap[2];
};

// A part that did not decode: the second part of zlib and WebP files has a message of its own.
DecodeFailure part_failure(int32_t method, int part) {
  return part == 1 && method != kZcgSnappy ? DecodeFailure::kUncompress2
                                           : DecodeFailure::kUncompress1;
}

void zcg_job(JobRecord& job) {
  int method = job.code - kZcgJobBase;
  if (job.index > 1 || !job.ptrs[kPtrResult]) return;  // only workers 0 and 1 take part
  *static_cast<int64_t*>(job.ptrs[kPtrResult]) = decode_zcg_part(
      method, static_cast<const uint8_t*>(job.ptrs[kPtrSrc]),
      static_cast<size_t>(job.words[kWordSrcLen]), static_cast<uint8_t*>(job.ptrs[kPtrDst]),
      static_cast<size_t>(job.words[kWordCap]), static_cast<int32_t>(job.words[kWordWidth]));
}

// Both parts at once on workers 0 and 1; part 2 goes where the header says part 1 ends.
int decode_parallel(int32_t method, const PartPlan& plan, Picture& pic) {
  int64_t produced[2] = {-1, -1};
  run_job(kZcgJobBase + method, [&](JobRecord& job) {
    if (job.index > 1) return;
    int p = job.index;
    job.words[kWordSrcLen] = static_cast<int64_t>(plan.src_len[p]);
    job.words[kWordCap] = static_cast<int64_t>(plan.cap[p]);
    job.words[kWordWidth] = pic.width;
    job.ptrs[kPtrSrc] = const_cast<uint8_t*>(plan.src[p]);
    job.ptrs[kPtrDst] = pic.pixels + plan.offset[p];
    job.ptrs[kPtrResult] = &produced[p];
  });
  return produced[0] < 0 ? 1 : produced[1] < 0 ? 2 : 0;
}

// Whether each part's stored bytes can give its decoded size, so that a header cannot make the
// decoder allocate a picture its data could never fill. WebP parts carry their own size.
bool parts_can_fill(const ZcgHeader& h) {
  for (int p = 0; p < 2; ++p) {
    uint64_t most = UINT64_MAX;
    if (h.method == kZcgStored) most = h.stored[p];
    if (h.method == kZcgZlib) most = zlib_max_output(h.stored[p]);
    if (h.method == kZcgSnappy) most = snappy_max_output(h.stored[p]);
    if (h.decoded[p] > most) return false;
  }
  return true;
}

}  // namespace

bool read_zcg_header(const uint8_t* data, size_t size, ZcgHeader& h) {
  if (size < kZcgHeaderSize) return false;
  h.magic_ok = std::memcmp(data, kZcgMagic, 4) == 0;
  h.width = static_cast<int32_t>(load_u32(data + 4));
  h.height = static_cast<int32_t>(load_u32(data + 8));
  h.method = static_cast<int32_t>(load_u32(data + 16));
  h.decoded[0] = load_u32(data + 32);
  h.stored[0] = load_u32(data + 36);
  h.decoded[1] = load_u32(data + 48);
  h.stored[1] = load_u32(data + 52);
  return true;
}

int64_t decode_zcg_part(int32_t method, const uint8_t* src, size_t src_len, uint8_t* dst,
                        size_t cap, int32_t width) {
  size_t n = cap;
  switch (method) {
    case kZcgStored:
      if (src_len > cap) return -1;
      if (src_len) std::memcpy(dst, src, src_len);
      return static_cast<int64_t>(src_len);
    case kZcgZlib: {
      const ZlibComponent& z = components().zlib;
      if (!z.loaded || z.decompress(dst, &n, src, src_len) != kZOk) return -1;
      return static_cast<int64_t>(n);
    }
    case kZcgSnappy: {
      const SnappyComponent& sn = components().snappy;
      if (!sn.loaded || sn.uncompress(src, src_len, dst, &n) != 0) return -1;
      return static_cast<int64_t>(n);
    }
    case kZcgWebp: {
      if (src_len == 0 && cap == 0) return 0;  // a one-row picture has an empty second part
      const WebpComponent& wp = components().webp;
      int w = 0, h = 0;
      if (!wp.loaded || !wp.info(src, src_len, &w, &h)) return -1;
      size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
      if (w != width || bytes != cap) return -1;  // the part's own rows, whole
      if (!wp.decode(src, dst, src_len, w, h)) return -1;
      return static_cast<int64_t>(bytes);
    }
    default:
      return 0;
  }
}

void register_zcg_jobs() {
  for (int m = kZcgStored; m <= kZcgWebp; ++m) register_worker_job(kZcgJobBase + m, zcg_job);
}

DecodeResult decode_zcg(const uint8_t* data, size_t size, Picture& pic) {
  ZcgHeader h;
  DecodeResult r;
  if (!read_zcg_header(data, size, h)) return {DecodeFailure::kDamaged};
  r.magic_wrong = !h.magic_ok;  // told, and decoded anyway
  if (h.width > kMaxPictureSide || h.height > kMaxPictureSide) {
    r.failure = DecodeFailure::kTooLarge;
    return r;
  }
  const uint64_t total = static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) * 4;
  if (h.width < 1 || h.height < 1 || uint64_t{h.decoded[0]} + h.decoded[1] != total ||
      kZcgHeaderSize + uint64_t{h.stored[0]} + h.stored[1] > size || !parts_can_fill(h)) {
    r.failure = DecodeFailure::kDamaged;
    return r;
  }
  if (DecodeResult a = picture_alloc(pic, h.width, h.height); !a.ok()) {
    a.magic_wrong = r.magic_wrong;
    return a;
  }
  pic.has_alpha = 1;
  if (h.method < kZcgStored || h.method > kZcgWebp) return r;  // unknown: left zeroed

  PartPlan plan{};
  plan.src[0] = data + kZcgHeaderSize;
  plan.src[1] = plan.src[0] + h.stored[0];
  plan.src_len[0] = h.stored[0];
  plan.src_len[1] = h.stored[1];
  plan.offset[0] = 0;
  plan.cap[0] = h.decoded[0];
  if (worker_count() > 1) {
    plan.offset[1] = h.decoded[0];
    plan.cap[1] = h.decoded[1];
    int failed = decode_parallel(h.method, plan, pic);
    if (failed) r.failure = part_failure(h.method, failed - 1);
    return r;
  }
  int64_t first =
      decode_zcg_part(h.method, plan.src[0], plan.src_len[0], pic.pixels, plan.cap[0], h.width);
  if (first < 0) {
    r.failure = part_failure(h.method, 0);
    return r;
  }
  // The second part follows what the first produced, with the rest of the picture as its room.
  size_t at = static_cast<size_t>(first);
  int64_t second = decode_zcg_part(h.method, plan.src[1], plan.src_len[1], pic.pixels + at,
                                   static_cast<size_t>(total) - at, h.width);
  if (second < 0) r.failure = part_failure(h.method, 1);
  return r;
}

}  // namespace zv
