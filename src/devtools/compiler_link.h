// Development mode's link to the script compiler: the engine starts the game's compiler
// (system/ZVCom/zvcom under the game folder, any case), shares two memory blocks with it
// (devtools/link_format.h), takes the compiled files it hands over into the resource loader and
// changes to the working folder it names.
#pragma once

#include <string>
#include <vector>

#include "storage/loader.h"

namespace zv {

enum class LinkOutcome : uint8_t {
  Ok,
  NoCompiler,          // no compiler under the game folder
  FolderTooLong,       // the game folder does not fit the command block
  SharedMemoryFailed,  // a block could not be made or mapped
  SpawnFailed,         // the compiler could not be started
  CompilerEnded,       // the compiler ended before it said it had finished
  CompileFailed,       // the compiler finished with a result other than success
  Malformed,           // what the compiler left in the blocks does not hold together
  Stopped,             // the engine was asked to stop while it waited
};

struct LinkRun {
  LinkOutcome outcome = LinkOutcome::Ok;
  std::vector<CompilerFile> files;  // names in lookup form
  std::string folder;               // the folder text the compiler left
  std::string detail;               // what was wrong, for the message
};

// Asked between waits; false ends the wait (the compiler is then stopped).
using KeepWaiting = bool (*)();

// The compiler under the game folder, or empty when there is none.
std::string find_compiler(const std::string& game_folder);

// The hand-shake with `compiler`, started in `game_folder` (tests start a fake compiler here).
// Without keep_waiting, the wait ends when the engine's stop flag is raised.
LinkRun link_with_compiler(const std::string& compiler, const std::string& game_folder,
                           KeepWaiting keep_waiting = nullptr);

// The start-up step of development mode. On success the loader holds the compiled files and the
// compiler's working folder is the current directory and the resource folder. Non-zero on
// failure, after its message.
int run_compiler_link(KeepWaiting keep_waiting = nullptr);

}  // namespace zv
