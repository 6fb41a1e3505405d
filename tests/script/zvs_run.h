// Runs script sources end to end: compiles them with zvcom, serves the compiled files to the
// loader and runs frames headless. Variables are read back by their declaration order (the
// first declared variable is number 1000).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/program.h"

namespace zv::test {

struct Source {
  std::string name;
  std::string text;
};

// Compiles and starts; returns start_script_system's result, or -1 when compiling failed (the
// diagnostics are printed).
int start_sources(Program& program, const std::vector<Source>& sources);
int start_source(Program& program, const std::string& text);

int64_t int_var(int number);
double real_var(int number);
std::string text_var(int number);

// A test that compiles one source file and runs it for a number of frames, resetting the script
// machine afterwards.
class SourceRunTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_all(); }
  void run(const std::string& text, int frames = 1) {
    ASSERT_EQ(start_source(program_, text), 0);
    run_frames(frames);
  }
  Program program_;
};

}  // namespace zv::test
