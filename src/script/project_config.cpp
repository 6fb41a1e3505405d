/*
 * Decodes zvcfg.zbn into the process-wide ProjectConfig and passes its loader settings on.
 * read_project_configuration fetches the bytes, parses them, reports any failure, and only on
 * success copies threaded frames and debug mode to the engine and scheduler and configures the
 * loader. Parsing builds a local copy and assigns out only after every check passes, so a failed
 * read leaves the previous configuration in place.
 */
#include "script/project_config.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "script/compiled_files.h"
#include "script/script_thread.h"
#include "storage/loader.h"

namespace zv {

namespace {
constexpr const char* kConfigName = "zvbin\\zvcfg.zbn";

// Codes above max_code are stored as 0: with a maximum of 6, a byte 9 becomes 0.
void copy_order(const uint8_t* in, uint8_t* out, int count, uint8_t max_code) {
  for (int i = 0; i < count; ++i) out[i] = in[i] <= max_code ? in[i] : 0;
}
}  // namespace

ProjectConfig& project_config() {
  static ProjectConfig config;
  return config;
}

int texture_size_for(int size) {
  // Example: 800 fails 256 and 512 and gives 1024; any size up to 256, including zero or negative,
  // gives 256.
  for (int t = 256; t < 4096; t *= 2) {
    if (size <= t) return t;
  }
  return 4096;
}

int parse_project_configuration(const uint8_t* data, size_t size, int desktop_width,
                                int desktop_height, ProjectConfig& out) {
  cf::ProjectConfig raw;
  if (!read_config_file(data, size, raw)) return kErrUnreadable;
  ProjectConfig c;
  int32_t width = raw.width;
  int32_t height = raw.height;
  // Only 0 x 0 takes the desktop size; 0 x 600 fails the range check.
  if (width == 0 && height == 0) {
    width = desktop_width;
    height = desktop_height;
  } else if (width < 128 || width > 8192 || height < 16 || height > 8192) {
    return kErrConfigRange;
  }
  c.width = width;
  c.height = height;
  // Only the low byte of each switch counts, so 0x100 reads as false.
  c.show_at_start = (raw.show_window & 0xFF) != 0;
  copy_order(raw.image_ext_order.data(), c.image_ext_order, 8, 6);
  copy_order(raw.sound_ext_order.data(), c.sound_ext_order, 4, 2);
  c.debug_mode = (raw.debug_mode & 0xFF) != 0;
  c.sound = (raw.sound & 0xFF) != 0;
  c.resizable = (raw.resizable & 0xFF) != 0;
  c.window_frame = static_cast<uint8_t>(raw.window_frame);
  c.unused_60 = static_cast<uint8_t>(raw.unused60);
  c.loose_first_dev = (raw.loose_first_dev & 0xFF) != 0;
  c.loose_first_packed = (raw.loose_first_packed & 0xFF) != 0;
  // Checked after the screen size, so a bad size is reported before a long caption.
  if (raw.caption.size() > kMaxCaptionBytes) return kErrCaption;
  // An empty caption becomes a single space.
  c.caption = raw.caption.empty() ? std::string(1, ' ') : std::move(raw.caption);
  // Only 0 or 1 is accepted.
  if (raw.threaded_frames > 1) return kErrConfigRange;
  c.threaded_frames = raw.threaded_frames == 1;
  // A texture size already in out is kept; otherwise width 1280 gives 2048.
  c.texture_width = out.texture_width ? out.texture_width : texture_size_for(c.width);
  c.texture_height = out.texture_height ? out.texture_height : texture_size_for(c.height);
  out = c;
  return 0;
}

void apply_loader_config(const ProjectConfig& config) {
  LoaderConfig l;
  // Only as many codes as the loader's arrays hold are copied.
  std::copy_n(config.image_ext_order, std::size(l.image_order), l.image_order);
  std::copy_n(config.sound_ext_order, std::size(l.sound_order), l.sound_order);
  l.loose_first_development = config.loose_first_dev;
  l.loose_first_packed = config.loose_first_packed;
  set_loader_config(l);
}

int read_project_configuration() {
  std::vector<uint8_t> data;
  if (!read_resource(kConfigName, data)) {
    // A missing file is fatal and reported with its name.
    report_plain(kErrMissingFile, true, {kConfigName});
    return kErrMissingFile;
  }
  EngineState& e = engine();
  int code = parse_project_configuration(data.data(), data.size(), e.desktop_width,
                                         e.desktop_height, project_config());
  // Only the unreadable-file error names the file; range and caption errors are reported without
  // it.
  if (code == kErrUnreadable) {
    report_plain(code, true, {kConfigName});
  } else if (code != 0) {
    report_plain(code, true);
  }
  if (code == 0) {
    e.threaded_frames = project_config().threaded_frames;
    scheduler().debug_mode = project_config().debug_mode;
    apply_loader_config(project_config());
  }
  return code;
}

}  // namespace zv
