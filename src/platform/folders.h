// Creating folders for the engine's own files (save folders).
#pragma once

#include <string>

namespace zv::platform {

// Creates the folder `path` (UTF-8) and every missing folder above it. True when it exists
// afterwards; on failure errno says why.
bool make_folders(const std::string& path);

}  // namespace zv::platform
