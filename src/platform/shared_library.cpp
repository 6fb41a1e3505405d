#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace zv::platform {

namespace {

// RTLD_LOCAL: the library's symbols stay out of the global namespace; RTLD_NOW: a library with
// missing dependencies fails here, not in the middle of a frame.
bool open_library(const std::string& name, SharedLibrary& out, std::string& error) {
  dlerror();
  void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    error = why ? why : "it could not be loaded";
    return false;
  }
  out.handle = h;
  return true;
}

}  // namespace

bool open_shared_library(const std::string& path, SharedLibrary& out, std::string& error) {
  out = SharedLibrary{};
  if (path.empty() || path[0] != '/') {
    // A relative name would be looked up along the loader's search path or from the working
    // folder, which the game's data could influence.
    error = "the path is not absolute";
    return false;
  }
  return open_library(path, out, error);
}

bool open_system_library(const std::string& file_name, SharedLibrary& out, std::string& error) {
  out = SharedLibrary{};
  if (file_name.empty() || file_name.find('/') != std::string::npos) {
    error = "not a library's file name";
    return false;
  }
  return open_library(file_name, out, error);
}

void* shared_library_symbol(const SharedLibrary& lib, const char* name) {
  if (!lib.handle) return nullptr;
  return dlsym(lib.handle, name);
}

bool load_library_functions(const std::string& file_name, std::span<const LibraryFunction> table,
                            std::string& error) {
  SharedLibrary lib;
  if (!open_system_library(file_name, lib, error)) return false;
  std::vector<void*> found(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    found[i] = shared_library_symbol(lib, table[i].name);
    if (!found[i]) {
      error = file_name + " has no " + table[i].name;
      close_shared_library(lib);
      return false;
    }
  }
  // Function pointers are data pointers' size on every system with dlsym.
  for (size_t i = 0; i < table.size(); ++i) std::memcpy(table[i].slot, &found[i], sizeof(void*));
  return true;
}

void close_shared_library(SharedLibrary& lib) {
  if (lib.handle) dlclose(lib.handle);
  lib.handle = nullptr;
}

}  // namespace zv::platform
