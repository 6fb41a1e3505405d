// The title_id line reader of project files over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/project_title.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string id;
  zv::project_file_title_id(std::string_view(reinterpret_cast<const char*>(data), size), id);
  return 0;
}
