// The compiler on arbitrary source text: diagnostics or output, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zvcom/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::zvcom::Project p;
  p.scripts = {"main.zvs"};
  std::vector<zv::zvcom::SourceFile> files = {
      {"main.zvs", std::string(reinterpret_cast<const char*>(data), size)},
      {"inc.zvs", "label inc\nreturn 1\n"}};
  zv::zvcom::Output out;
  std::vector<std::string> diags;
  zv::zvcom::compile(p, files, out, diags);
  return 0;
}
