// Appending to and removing small text files in the game folder (the debug log).
#pragma once

#include <cstddef>
#include <string>

namespace zv::platform {

// Appends `size` bytes to the file, creating it (rw-r--r--) when missing. False when the file
// cannot be opened or written.
bool append_to_file(const std::string& path, const void* data, size_t size);
// Removes a file; false when it exists and could not be removed (a missing file is true).
bool remove_file(const std::string& path);

}  // namespace zv::platform
