// The commands still served by the stand-in. When a subsystem lands and binds its commands, this
// list shrinks: the change shows here and in docs/commands.md.
#include <gtest/gtest.h>

#include <vector>

#include "host/host_internal.h"
#include "script/command_table.h"

namespace zv {
namespace {

TEST(StandInCodes, AreTheCommandsOfSubsystemsNotBuiltYet) {
  register_commands();
  const std::vector<int> expected = {5,  6,  7,  8,  10, 20,  21,  62,  63,  64,
                                     65, 69, 78, 93, 98, 100, 105, 106, 107, 116};
  EXPECT_EQ(standin_codes(), expected);
}

}  // namespace
}  // namespace zv
