// Folder creation on POSIX.
#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace zv::platform {

bool make_folders(const std::string& path) {
  struct stat st {};
  // An empty path or an existing folder succeeds at once.
  if (path.empty() || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return true;
  // Starting at 1 means a leading slash makes no empty prefix: "/a/b" makes "/a", then "/a/b".
  // EEXIST passes, because the final stat checks the type.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  if (::stat(path.c_str(), &st) != 0) return false;
  // A file already stands at the path.
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace zv::platform
