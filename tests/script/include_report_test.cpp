// A run-time error on a line that came from an included file names that file and its own line;
// a line of the script file itself still names the script file.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "script/program.h"
#include "script/zvs_run.h"

namespace zv::test {
namespace {

TEST(IncludeReport, ErrorsNameTheFileTheLineCameFrom) {
  const std::string head = "text s = \"nowhere\"\nlabel SYSTEM_START\n";
  const std::string jump = "// jumps to a label only known at run time\n\ngoto (s)\n";
  struct Case {
    std::string main;
    const char* file;
    uint32_t line;
  };
  const Case cases[] = {
      {head + "include \"sub/jump.zvs\"\nEND_PROGRAM\n", "sub/jump.zvs", 3},
      {head + "include \"sub/none.zvs\"\ngoto (s)\nEND_PROGRAM\n", "main.zvs", 4},
  };
  for (const Case& c : cases) {
    Program program;
    ASSERT_EQ(start_sources(program, {{"main.zvs", c.main},
                                      {"sub/jump.zvs", jump},
                                      {"sub/none.zvs", "// nothing to run\n"}}),
              0);
    run_frames(2);
    EXPECT_EQ(first_error_code(), 108180) << first_error_text();
    EXPECT_EQ(last_report_file(), c.file);
    EXPECT_EQ(last_report_line(), c.line);
    reset_all();
  }
}

}  // namespace
}  // namespace zv::test
