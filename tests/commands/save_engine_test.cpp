// Saves made by one run of the engine and loaded by the next, in the save folder the user settings
// and the title identifier choose.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/user_settings.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The title identifier goes both into the project file and to the engine's --title-id. In
// save-folder mode 1 it also names a folder in the save path, as the second case's expected path
// shows.
constexpr const char* kTitle = "zv-save-run";

void put(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::string slurp(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Compiles `script` into the game folder and runs it headless; the engine's exit status.
int run_game(const fs::path& dir, const std::string& script, const std::string& env = "") {
  // The project file is rewritten on each run, so the save run and the load run compile the same
  // settings.
  put(dir / "game.zvp", std::string("title_id = ") + kTitle +
                            "\ncaption = \"save\"\nwidth = 128\nheight = 32\nshow_window = 1\n"
                            "sound = 0\nscript = main.zvs\n");
  put(dir / "main.zvs", script);
  const std::string d = dir.string();
  std::string compile = std::string(ZV_ZVCOM) + " -o '" + d + "/zvbin' '" + d + "/game.zvp'";
  // A failed compile returns -1, so the test fails before the engine starts.
  if (std::system(compile.c_str()) != 0) return -1;
  // env is prefixed to the shell command, so the XDG_DATA_HOME assignment reaches only this engine
  // process. The engine runs 3 frames and dumps its variables to vars.json. Its stderr goes to a
  // file that the assertions print on failure.
  std::string run = env + " " + ZV_ZORVEX + " --headless --prebuilt --title-id " + kTitle +
                    " --frames 3 --dump-vars '" + d + "/vars.json' '" + d + "' 2>'" + d +
                    "/stderr.txt'";
  int status = std::system(run.c_str());
  // A normal exit yields its status. An engine killed by a signal yields 128 plus the signal
  // number, so a crash never reads as 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SaveEngineRun, ASaveOutlivesTheRunInTheChosenFolder) {
  // The process id in the folder name keeps test processes that run at once apart.
  const fs::path dir = fs::temp_directory_path() / ("zv_save_run_" + std::to_string(::getpid()));
  // Only the second write names a file, yet the load finds x in DNO 1 of "slot". The unnamed write
  // therefore lands in the same slot.sd, and "Slot" and "slot" reach one file.
  const std::string save =
      "int x\ntext t\nlabel SYSTEM_START\nx = 42\nt = \"kept\"\n"
      "SAVE_WRITE dno=1 var=x\nSAVE_WRITE file=\"Slot\" dno=2 var=t\n"
      "loop\n  wait 60\nend\n";
  const std::string load =
      "int x\ntext t\nlabel SYSTEM_START\n"
      "SAVE_LOAD file=\"slot\" dno=1 var=x\nSAVE_LOAD file=\"slot\" dno=2 "
      "var=t\nloop\n  wait 60\nend\n";
  struct Case {
    uint32_t mode;  // none: no zvsfs.dat
    fs::path file;
  } cases[] = {
      {99, dir / "game" / "save" / "slot.sd"},
      {1, dir / "data" / "MOSSGATE-LAB_SaveData" / kTitle / "save" / "slot.sd"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir / "game");
    // Mode 99 writes no settings file and expects saves in game/save. Every other mode is written
    // as zvsfs.dat in the game folder.
    if (c.mode != 99) {
      SettingsValues v{};
      v[kSaveFolderModeIndex] = c.mode;
      std::vector<uint8_t> bytes = settings_bytes(v);
      put(dir / "game" / "zvsfs.dat", std::string(bytes.begin(), bytes.end()));
    }
    // XDG_DATA_HOME points inside dir, so mode-1 saves land there and the final remove_all clears
    // them.
    const std::string env = "XDG_DATA_HOME='" + (dir / "data").string() + "'";
    ASSERT_EQ(run_game(dir / "game", save, env), 0) << slurp(dir / "game" / "stderr.txt");
    EXPECT_TRUE(fs::exists(c.file)) << c.file;
    // The load is a separate engine process, so x and t can only come back through the file.
    ASSERT_EQ(run_game(dir / "game", load, env), 0) << slurp(dir / "game" / "stderr.txt");
    const std::string vars = slurp(dir / "game" / "vars.json");
    EXPECT_NE(vars.find("\"error\": null"), std::string::npos) << vars;
    // Variables are numbered from 1000 in declaration order, so 1000 is x and 1001 is t.
    EXPECT_NE(vars.find("\"1000\": 42, \"1001\": \"kept\""), std::string::npos) << vars;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
