// Runs script sources end to end: compiles them with zvcom, serves the compiled files to the
// loader and runs frames headless. Variables are read back by their declaration order (the
// first declared variable is number 1000).
#pragma once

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

}  // namespace zv::test
