// A script written in the language, compiled by the compiler library, loaded and run headless:
// values of every type are defined, computed, stored and tested, then dumped.
#include <gtest/gtest.h>

#include "common/command_codes.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "script/command_table.h"
#include "script/dump_vars.h"
#include "script/program.h"
#include "zvcom/compiler.h"

namespace zv {
namespace {

// The script sets arr[1] to 5 * 3 + 7 / 2, and the expected 18 holds only if 7 / 2 gives 3 in an
// integer assignment. The other expected values are r = 3.0, t = "abcd" and ok = 1.
TEST(CompiledRun, DefineComputeStoreAndTest) {
  const char* source =
      "int a = 5\n"
      "int arr[3]\n"
      "real r = 1.5\n"
      "text t = \"ab\"\n"
      "int ok\n"
      "label SYSTEM_START\n"
      "arr[1] = a * 3 + 7 / 2\n"
      "r = r * 2\n"
      "t += \"cd\"\n"
      "ok = arr[1] == 18 && t == \"abcd\"\n"
      "END_PROGRAM\n";
  zvcom::Project project;
  project.title_id = test::kTitle;
  project.scripts = {"main.zvs"};
  zvcom::Output out;
  std::vector<std::string> diags;
  ASSERT_TRUE(zvcom::compile(project, {{"main.zvs", source}}, out, diags))
      << (diags.empty() ? "" : diags[0]);
  test::Program p;
  // Each compiled output file is stored under cf::kDir, a backslash and the output's name.
  for (auto& [name, bytes] : out) p.files[std::string(cf::kDir) + "\\" + name] = bytes;
  ASSERT_EQ(test::start(p), 0) << first_error_code() << " " << first_error_text();
  // The end-program command is bound to test::halt before any frame runs, so reaching END_PROGRAM
  // goes through that handler.
  bind_handler(kCmdEndProgram, test::halt);
  test::run_frames(2);
  EXPECT_EQ(first_error_code(), 0) << first_error_text();
  std::string json = dump_vars_json();
  // The dump is searched as plain text: "[0, 18, 0]" for arr, "3.0" for r, "\"abcd\"" for t, and a
  // value of 1 directly before two closing braces for ok, which is declared last.
  EXPECT_NE(json.find("[0, 18, 0]"), std::string::npos) << json;
  EXPECT_NE(json.find("3.0"), std::string::npos) << json;
  EXPECT_NE(json.find("\"abcd\""), std::string::npos) << json;
  EXPECT_NE(json.find(": 1}}"), std::string::npos) << json;
  test::reset_all();
}

}  // namespace
}  // namespace zv
