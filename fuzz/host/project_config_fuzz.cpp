// The project configuration parser over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "script/project_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::ProjectConfig config;
  zv::parse_project_configuration(data, size, 1920, 1080, config);
  return 0;
}
