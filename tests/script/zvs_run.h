// Runs script sources end to end: compiles them with zvcom, serves the compiled files to the
// loader and runs frames headless. Variables are read back by their declaration order (the
// first declared variable is number 1000).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "script/program.h"
#include "script/scheduler.h"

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

// A test that compiles sources and runs them for a number of frames, resetting the script machine
// and the scheduler's hooks afterwards.
class SourceRunTest : public ::testing::Test {
 protected:
  void TearDown() override {
    scheduler_hooks() = SchedulerHooks{};
    reset_all();
  }
  void run(const std::string& text, int frames = 1) {
    ASSERT_EQ(start_source(program_, text), 0);
    run_frames(frames);
  }
  void run_files(const std::vector<Source>& files, int frames = 1) {
    ASSERT_EQ(start_sources(program_, files), 0);
    run_frames(frames);
  }
  void expect_ok() { EXPECT_EQ(first_error_code(), 0) << first_error_text(); }
  Program program_;
};

}  // namespace zv::test
