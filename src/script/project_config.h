// The project configuration zvbin/zvcfg.zbn, written by the script compiler: the logical screen
// size, the main window's caption and frame, threaded frames, debug mode, sound, and how the
// resource loader orders its searches. Read once during start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv {

struct ProjectConfig {
  int width = 0;  // logical size of window 0 (the desktop size when the file says 0 x 0)
  int height = 0;
  bool show_at_start = false;
  // Extension orders for the resource loader; codes out of range are stored as 0 (skip).
  uint8_t image_ext_order[8] = {};  // 1 .png, 2 .bmp, 3 .jpg, 4 .gif, 5 .psb, 6 .webp
  uint8_t sound_ext_order[4] = {};  // 1 .ogg, 2 .wav
  bool threaded_frames = false;
  bool debug_mode = false;
  bool sound = false;
  bool resizable = false;
  uint8_t window_frame = 0;  // 0 a borderless popup window, other values a framed window
  uint8_t unused_60 = 0;
  bool loose_first_dev = false;     // loose files before packs in development mode
  bool loose_first_packed = false;  // the same in packed mode
  std::string caption;              // CP932, 1 to 128 bytes (an empty caption becomes " ")
  // Texture size for the GPU path: the smallest power of two from 256 to 4096 that holds the
  // screen size. Zero until set; set here only when the renderer has not set it.
  int texture_width = 0;
  int texture_height = 0;
};

ProjectConfig& project_config();

constexpr size_t kProjectConfigHeader = 78;  // fixed part, up to the caption bytes
constexpr size_t kMaxCaptionBytes = 128;

// Checks and decodes the file. Returns 0, or the error code of the first failed check:
// 104010 unreadable (too short, caption past the end), 901020 screen size or threaded frames
// out of range, 901000 caption longer than 128 bytes. `desktop_*` replaces a 0 x 0 size.
int parse_project_configuration(const uint8_t* data, size_t size, int desktop_width,
                                int desktop_height, ProjectConfig& out);

// The smallest of 256, 512, ..., 4096 not below `size`; 4096 for anything larger.
int texture_size_for(int size);

// Hands the extension orders and the loose-files-first switches to the resource loader (its
// image order holds seven codes, its sound order two: the configuration's extra bytes are unused).
void apply_loader_config(const ProjectConfig& config);

// Reads zvbin/zvcfg.zbn through the resource loader, reports a failure (fatal, without script
// position), stores the result in project_config() and configures the loader. 0 on success.
int read_project_configuration();

}  // namespace zv
