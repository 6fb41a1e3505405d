// The compiler's side of the engine's development mode: `zvcom zv`, which the engine starts to
// compile a game and hand the files over in shared memory, and `zvcom init GAME_DIR`, which puts
// a link to this compiler where the engine looks for it.
#pragma once

#include <string>

namespace zv::zvcom {

// `zvcom zv`: reads the game folder from the engine's command block, compiles the project found
// there (game.zvp, or the folder's only .zvp file), and hands the compiled files over. The exit
// status is 0 when the files were handed over, 1 when the scripts did not compile, 2 when there
// is no engine to talk to.
int run_link_mode();

// `zvcom init GAME_DIR`: makes GAME_DIR/system/ZVCom/zvcom a symbolic link to this program
// (folders of those names in any case are reused). 0 done, 1 failed.
int run_init(const std::string& game_dir);

// The project file of a game folder: game.zvp (any case), else its only .zvp file; empty when
// there is none or several (`error` says which).
std::string find_project_file(const std::string& game_dir, std::string& error);

}  // namespace zv::zvcom
