/*
 * Compiles script sources with zvcom and starts them. It first resets the shared system variables,
 * name list, random seed and pass counter, so each run starts from the same state.
 */
#include "script/zvs_run.h"

#include <cstdio>

#include "core/engine_state.h"
#include "script/math.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "zvcom/compiler.h"

namespace zv::test {

int start_sources(Program& program, const std::vector<Source>& sources) {
  zvcom::Project project;
  project.title_id = kTitle;
  std::vector<zvcom::SourceFile> files;
  for (const Source& s : sources) {
    project.scripts.push_back(s.name);
    files.push_back({s.name, s.text});
  }
  zvcom::Output out;
  std::vector<std::string> diags;
  if (!zvcom::compile(project, files, out, diags)) {
    for (const std::string& d : diags) std::fprintf(stderr, "%s\n", d.c_str());
    return -1;
  }
  program.files.clear();
  for (auto& [name, bytes] : out) program.files[std::string("zvbin\\") + name] = bytes;
  clear_system_variable_providers();
  name_list().clear();
  install_system_variables();
  // The fixed seed makes random results the same on every run.
  seed_math_random(5489);
  engine().scheduler_pass_count = 0;
  return start(program);
}

int start_source(Program& program, const std::string& text) {
  return start_sources(program, {{"main.zvs", text}});
}

int64_t int_var(int number) {
  return int_at(number, 0);
}
double real_var(int number) {
  return real_at(number, 0);
}
std::string text_var(int number) {
  return std::string(text_at(number, 0));
}

}  // namespace zv::test
