/*
 * Reads the project's configuration resource, checks its fixed-layout fields and keeps them in one
 * process-wide ProjectConfig, then hands the file-type orders and loose-file choices to the
 * loader. read_project_configuration reads the resource and calls parse_project_configuration.
 * That function fills a local copy and assigns it to the shared config only on success, so a
 * rejected file leaves the previous values in place. Errors are reported as fatal, with the
 * resource name when it is missing or unreadable.
 */
#include "host/project_config.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/byte_reader.h"
#include "host/engine_state.h"
#include "host/pending_steps.h"
#include "script/errors.h"
#include "storage/loader.h"

namespace zv {

namespace {
constexpr const char* kConfigName = "zvbin\\zvcfg.zbn";
constexpr int kErrUnreadable = 104010;
constexpr int kErrMissing = 104060;
constexpr int kErrRange = 901020;
constexpr int kErrCaption = 901000;

// Reads count bytes in order; a code above max_code is stored as 0.
void copy_order(ByteReader& r, uint8_t* out, int count, uint8_t max_code) {
  for (int i = 0; i < count; ++i) {
    uint8_t code = r.u8();
    out[i] = code <= max_code ? code : 0;
  }
}
}  // namespace

ProjectConfig& project_config() {
  static ProjectConfig config;
  return config;
}

// Smallest power of two from 256 upward that holds size, capped at 4096: 300 gives 512, 256 gives
// 256, 5000 gives 4096.
int texture_size_for(int size) {
  for (int t = 256; t < 4096; t *= 2) {
    if (size <= t) return t;
  }
  return 4096;
}

int parse_project_configuration(const uint8_t* data, size_t size, int desktop_width,
                                int desktop_height, ProjectConfig& out) {
  ByteReader r(data, size);
  if (size < kProjectConfigHeader) return kErrUnreadable;
  ProjectConfig c;
  r.seek(16);
  int32_t width = r.i32();
  int32_t height = r.i32();
  // A stored 0x0 means the desktop size; otherwise the width must lie in 128 to 8192 and the
  // height in 16 to 8192.
  if (width == 0 && height == 0) {
    width = desktop_width;
    height = desktop_height;
  } else if (width < 128 || width > 8192 || height < 16 || height > 8192) {
    return kErrRange;
  }
  c.width = width;
  c.height = height;
  c.show_at_start = (r.u32() & 0xFF) != 0;
  copy_order(r, c.image_ext_order, 8, 6);
  copy_order(r, c.sound_ext_order, 4, 2);
  uint32_t threaded = r.u32();
  c.debug_mode = (r.u32() & 0xFF) != 0;
  c.sound = (r.u32() & 0xFF) != 0;
  c.resizable = (r.u32() & 0xFF) != 0;
  c.window_frame = static_cast<uint8_t>(r.u32());
  c.unused_60 = static_cast<uint8_t>(r.u32());
  c.loose_first_dev = (r.u32() & 0xFF) != 0;
  c.loose_first_packed = (r.u32() & 0xFF) != 0;
  r.seek(76);
  // The caption is a 16-bit length at offset 76 followed by that many bytes.
  uint16_t caption_len = r.u16();
  const uint8_t* caption = r.bytes(caption_len);
  if (!r.ok()) return kErrUnreadable;
  if (caption_len > kMaxCaptionBytes) return kErrCaption;
  if (caption_len == 0) {
    c.caption.assign(1, ' ');  // an empty caption becomes a single space
  } else {
    c.caption.assign(reinterpret_cast<const char*>(caption), caption_len);
  }
  // Only 0 and 1 are accepted for the threaded-frames field.
  if (threaded > 1) return kErrRange;
  c.threaded_frames = threaded == 1;
  // A texture size already set in out is kept; otherwise it follows the window size, e.g. width
  // 800 gives 1024.
  c.texture_width = out.texture_width ? out.texture_width : texture_size_for(c.width);
  c.texture_height = out.texture_height ? out.texture_height : texture_size_for(c.height);
  out = c;
  return 0;
}

void apply_loader_config(const ProjectConfig& config) {
  LoaderConfig l;
  std::copy_n(config.image_ext_order, std::size(l.image_order), l.image_order);
  std::copy_n(config.sound_ext_order, std::size(l.sound_order), l.sound_order);
  l.loose_first_development = config.loose_first_dev;
  l.loose_first_packed = config.loose_first_packed;
  set_loader_config(l);
}

int read_project_configuration() {
  std::vector<uint8_t> data;
  if (!read_resource(kConfigName, data)) {
    report_plain(kErrMissing, true, {kConfigName});
    return kErrMissing;
  }
  EngineState& e = engine();
  int code = parse_project_configuration(data.data(), data.size(), e.desktop_width,
                                         e.desktop_height, project_config());
  if (code == kErrUnreadable) {
    report_plain(code, true, {kConfigName});
  } else if (code != 0) {
    report_plain(code, true);
  }
  // The engine's threaded-frames flag and the loader settings change only after a successful
  // parse.
  if (code == 0) {
    e.threaded_frames = project_config().threaded_frames;
    apply_loader_config(project_config());
  }
  return code;
}

}  // namespace zv
