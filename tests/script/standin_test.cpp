// Commands whose subsystem has not landed run as stand-ins: they check their arguments, do
// nothing, say so once on stderr, and the variable dump lists the codes met.
#include <gtest/gtest.h>

#include "common/command_codes.h"
#include "core/errors.h"
#include "script/command_table.h"
#include "script/dump_vars.h"
#include "script/zvs_run.h"

namespace zv {
namespace {

class StandIn : public test::SourceRunTest {
 protected:
  void SetUp() override { reset_unsupported_codes_met(); }
};

TEST_F(StandIn, SaysOnceAndTheDumpListsTheCode) {
  testing::internal::CaptureStderr();
  run("int n\nlabel SYSTEM_START\nloop 3\n  SOUND path=\"s\" audible=1\n  n += "
      "1\nend\nEND_PROGRAM\n",
      2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(test::int_var(1000), 3) << "the script runs on after the stand-in";
  const std::string line = "zorvex: SOUND (89) is not supported yet; ignored\n";
  ASSERT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << "said only once";
  EXPECT_EQ(unsupported_codes_met(), std::vector<int>{kCmdSound});
  EXPECT_NE(dump_vars_json().find("\"unsupported\": [89]"), std::string::npos);
}

TEST_F(StandIn, ArgumentsAreStillChecked) {
  testing::internal::CaptureStderr();
  run("int a = 2\nlabel SYSTEM_START\nSOUND path=\"s\" audible=a\nEND_PROGRAM\n");
  testing::internal::GetCapturedStderr();
  EXPECT_NE(first_error_code(), 0) << "audible is 0 or 1";
}

}  // namespace
}  // namespace zv
