// Where a run's title identifier comes from, in order.
#include "host/title_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/command_line.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The cases run from the strongest source down: each later case drops the source the one before it
// used, so every source is shown to win over all those after it.
TEST(TitleId, CommandLineThenExecutableThenProjectFileThenTheDemo) {
  fs::path with = fs::path(ZV_BINARY_DIR) / "title_id_with";
  fs::path without = fs::path(ZV_BINARY_DIR) / "title_id_without";
  // Both folders are removed and made again, so project files left by an earlier run cannot change
  // which file is found first.
  for (const fs::path& p : {with, without}) {
    fs::remove_all(p);
    fs::create_directories(p);
  }
  // Of two project files, the first by name that has an identifier.
  std::ofstream(with / "a.zvp") << "caption = \"no id here\"\n";
  std::ofstream(with / "b.zvp") << "title_id = from-project\n";
  // c.zvp also holds an identifier, but b.zvp comes first by name, and a.zvp is passed over
  // because it has none.
  std::ofstream(with / "c.zvp") << "title_id = later\n";
  // The trailing slash lets the expected origin be the folder joined directly to "b.zvp".
  const std::string w = with.string() + "/", wo = without.string() + "/";
  struct Case {
    bool given;
    const char* attached;
    std::string folder;
    std::string id;
    std::string origin;
  } cases[] = {
      {true, "stored", w, "given", "--title-id"},
      {false, "stored", w, "stored", "this executable (zvpack attach)"},
      {false, "", w, "from-project", w + "b.zvp"},
      {false, "", wo, kDefaultTitleId, "the default, the demo game's"},
  };
  for (const Case& c : cases) {
    TitleIdChoice t = choose_title_id(c.given, "given", c.attached, c.folder);
    EXPECT_EQ(t.id, c.id);
    EXPECT_EQ(t.origin, c.origin);
  }
}

}  // namespace
}  // namespace zv
