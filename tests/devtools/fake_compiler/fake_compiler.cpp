// A stand-in for the script compiler on the engine's link, misbehaving in the way FAKE_MODE
// names, so that the engine's side can be tested against every fault.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devtools/link_format.h"
#include "platform/child_process.h"
#include "platform/shared_memory.h"

namespace {

using namespace zv;

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void sleep_turn() {
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = platform::environment_variable("FAKE_MODE");
  if (argc != 2 || std::strcmp(argv[1], link::kLinkArgument) != 0) return 9;
  const int engine = std::atoi(platform::environment_variable(link::kEngineEnv).c_str());
  const uint32_t uid = platform::current_user_id();
  platform::SharedBlock cmd, files;
  std::string error;
  if (!platform::open_shared_block(
          platform::shared_block_name(link::kCommandBlockBase, uid, engine),
          link::kCommandBlockSize, cmd, error))
    return 8;
  if (platform::load_shared_word(cmd, link::kMarker) != link::kMarkerValue) return 7;
  std::string folder;
  if (!link::read_folder(cmd.data, folder)) return 6;
  if (mode == "exit_early") return 3;
  if (mode == "hang") {
    for (;;) pause();
  }

  // Two files: one named in mixed case whose data is the folder this compiler was given, and an
  // empty one.
  std::vector<link::OutgoingFile> out = {
      {"ZVBIN/Folder.TXT", reinterpret_cast<const uint8_t*>(folder.data()), folder.size()},
      {"zvbin\\empty.zbn", nullptr, 0}};
  size_t size = link::files_block_size(out);
  uint32_t count = 2;
  if (mode == "size0") count = 0, size = 0;
  if (mode == "count_too_large") count = 1000;
  platform::store_shared_word(cmd, link::kResult, mode == "result0" ? 0 : 1);
  platform::store_shared_word(cmd, link::kFileCount, count);
  platform::store_shared_word(cmd, link::kFilesSize, static_cast<uint32_t>(size));
  platform::store_shared_word(cmd, link::kDone, 1);
  if (mode == "exit_after_done") return 0;

  while (platform::load_shared_word(cmd, link::kFilesReady) != 1) sleep_turn();
  const size_t opened = size == 0 ? link::kMinFilesSize : size;
  if (!platform::open_shared_block(platform::shared_block_name(link::kFilesBlockBase, uid, engine),
                                   opened, files, error))
    return 5;
  if (count > 0) link::write_files(files.data, files.size, out);
  // The first record: u32 N, N name bytes, u32 S, S bytes.
  const uint32_t n = static_cast<uint32_t>(out[0].name.size() + 1);
  if (mode == "name_past_end") put_u32(files.data, 0x7fffffff);
  if (mode == "size_past_end") put_u32(files.data + 4 + n, static_cast<uint32_t>(size));
  if (mode == "no_terminator") files.data[4 + n - 1] = 'x';
  if (mode == "folder_unterminated")
    std::memset(cmd.data + link::kFolder, 'a', link::kFolderCapacity);
  else
    link::write_folder(cmd.data, mode == "other_folder" ? "sub" : folder);
  platform::close_shared_block(files);
  platform::close_shared_block(cmd);
  return 0;
}
