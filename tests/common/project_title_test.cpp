// The title_id line of a project file, read as the compiler reads it.
#include "common/project_title.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// The key may be indented and followed by CRLF and a trailing // comment. A quoted value keeps
// escaped quotes and the // inside it. An unclosed quote, an empty value, other keys and empty
// text all report not found.
TEST(ProjectTitle, ReadsTheValueAsTheCompilerDoes) {
  struct Case {
    const char* text;
    bool found;
    const char* id;
  } cases[] = {
      {"title_id = my-game\n", true, "my-game"},
      {"caption = x\r\n  title_id=my-game   // the key\r\nscript = a.zvs\r\n", true, "my-game"},
      {"title_id = \"with \\\"quotes\\\" // and slashes\" // comment", true,
       "with \"quotes\" // and slashes"},
      {"title_id = \"never closed\n", false, ""},
      {"title_id =   // nothing\n", false, ""},
      {"title = x\ntitle_id_2 = y\n", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string id;
    EXPECT_EQ(project_file_title_id(c.text, id), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(id, c.id) << c.text;
    }
  }
}

}  // namespace
}  // namespace zv
