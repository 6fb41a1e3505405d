// The resource loader: every file the engine reads for a game goes through here. Names are found
// in the preload cache, the compiler-provided files, the packs and the loose files (packs and
// loose files in the order the mode and configuration choose), read whole into one buffer, and
// classified by kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

enum ResourceSource : uint8_t {
  kSourceNone = 0,
  kSourceLoose = 1,
  kSourcePack = 2,
  kSourceCompiler = 3,
  kSourceCache = 4,
};

struct ResourceHandle {
  std::vector<uint8_t> data;  // the whole file after a successful read
  uint8_t source = kSourceNone;
  uint8_t kind = 0;
  int32_t entry_index = -1;
  int32_t pack_index = -1;
  int64_t entry_position = 0;
  int32_t compiler_file_index = -1;
  int32_t cache_group = -1;
  int32_t cache_slot = -1;
  std::string loose_path;  // the real path of a loose file (source 1)
};

// Files the script compiler hands over in development mode (they exist only in memory).
struct CompilerFile {
  std::string name;  // lookup form
  std::vector<uint8_t> data;
};

struct LoaderConfig {
  bool loose_first_development = false;
  bool loose_first_packed = false;
  // Image extensions tried in order: 0 skip, 1 .png, 2 .bmp, 3 .jpg, 4 .gif, 5 .psb, 6 .webp.
  uint8_t image_order[7] = {1, 2, 3, 4, 5, 6, 0};
  // Sound extensions: 0 skip, 1 .ogg, 2 .wav.
  uint8_t sound_order[2] = {1, 2};
};

// Looks a name up in the preload cache of decoded images; true with group, slot and kind set.
using PreloadLookup = bool (*)(std::string_view name, int* group, int* slot, uint8_t* kind);

void set_loader_config(const LoaderConfig& config);
const LoaderConfig& loader_config();
void set_compiler_files(std::vector<CompilerFile> files);
void set_preload_lookup(PreloadLookup lookup);
// The folder loose files are read from; empty means the engine's resource (or game) folder.
void set_resource_root(std::string utf8_folder);

// Runs the lookup order without reading. 1 loose, 2 pack, 3 compiler file, 4 preload cache,
// 0 not found, -2 a pack with a matching hash cannot be opened. name is in lookup form.
int locate_resource(std::string_view name, ResourceHandle& h, bool derive_kind);

// Reads a file whole. 0 on success, -1 on failure. With report_missing a failed lookup is a
// fatal report; with do_lookup false the handle must hold an earlier locate's result.
int read_resource(ResourceHandle& h, std::string_view name, bool report_missing, bool do_lookup);

// Normalises a script-supplied name, tries the configured extensions (mode 0 image, 1 sound,
// 9 any file) and locates it. 0 found, 1 not found, -1 failure (or a name of 1024 bytes or more);
// out holds the last name tried.
int resolve_resource(std::string_view in, std::string& out, ResourceHandle& h, int mode);

// The start-up step of the file-read thread. Every read then fails once the stop flag (the
// engine's unless given) is set. By default the reads stay on the calling thread, serialised by
// the resource lock: handing each read to a thread of its own and waiting for it cost more than
// the read itself (bench/storage). own_thread runs them on a file-read thread instead.
void start_file_read_thread(const std::atomic<bool>* stop = nullptr, bool own_thread = false);
void stop_file_read_thread();

// Start-up step: loads the codec components if nobody has, surveys the packs of the game folder
// (or only the attached pack the host's probe found) and sets packed mode. 0 ok, -1 failed.
int survey_packs();
// A whole resource by script name (any case, either separator). False when it is missing (not
// reported) or could not be read (reported).
bool read_resource(std::string_view name, std::vector<uint8_t>& out);

}  // namespace zv
