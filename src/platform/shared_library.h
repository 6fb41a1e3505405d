// Optional libraries loaded at run time by path (the character player's driver): open, look up
// named symbols, close. POSIX dlopen underneath; the path is the user's own choice and must be
// absolute, so that no search path or working folder decides which code runs.
#pragma once

#include <span>
#include <string>

namespace zv::platform {

struct SharedLibrary {
  void* handle = nullptr;
  explicit operator bool() const { return handle != nullptr; }
};

// Opens the library at `path`. False with `error` set when the path is not absolute or the
// library does not load (the loader's own reason).
bool open_shared_library(const std::string& path, SharedLibrary& out, std::string& error);
// Opens an installed system library by its file name alone ("libfoo.so.5"), found where the
// system's loader finds the libraries this program links. False with `error` set when the name
// holds a folder or the library does not load.
bool open_system_library(const std::string& file_name, SharedLibrary& out, std::string& error);
// The address of an exported symbol, nullptr when the library has no such symbol.
void* shared_library_symbol(const SharedLibrary& lib, const char* name);
// One function a table wants from a library: its exported name, and where its address goes
// (a function pointer of the matching type).
struct LibraryFunction {
  const char* name;
  void* slot;
};
// Opens the system library `file_name` and fills every slot. False with `error` set, and no slot
// touched, when the library does not load or lacks one of the functions. The library stays
// loaded for the rest of the run.
bool load_library_functions(const std::string& file_name, std::span<const LibraryFunction> table,
                            std::string& error);
// Closes the library; its symbols may no longer be used.
void close_shared_library(SharedLibrary& lib);

}  // namespace zv::platform
