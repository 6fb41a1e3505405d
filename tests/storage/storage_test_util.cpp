/*
 * Helpers for the storage tests: a temporary folder that deletes itself, whole-file byte and text
 * readers and writers, a pack builder that works in memory, and functions that put the global
 * storage state back to a known start before a survey or a loader read. survey calls reset_storage
 * before surveying, so each survey sees only the given root and not the index, loader settings or
 * attached pack left by an earlier test.
 */
#include "storage_test_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "storage/codecs.h"
#include "storage/paths.h"

namespace zv::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvstoreXXXXXX").string();
  // mkdtemp creates the folder and overwrites the trailing XXXXXX of tmpl in place, which is why
  // the writable buffer from data() is passed. If it fails, the EXPECT records a failure but the
  // object is still built.
  char* p = mkdtemp(tmpl.data());
  EXPECT_NE(p, nullptr);
  // The trailing slash lets callers append file names directly, as in path() + "save/".
  path_ = tmpl + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // This is the error_code overload, so a failed removal is ignored and the destructor never
  // throws.
  std::filesystem::remove_all(path_, ec);
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& data) {
  // Missing parent folders are created first, so nested names such as root + "CG/Title.png" can be
  // written in one call.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void write_text(const std::string& path, const std::string& text) {
  write_bytes(path, bytes_of(text));
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // Reads the whole file unformatted; a file that cannot be opened gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<uint8_t> bytes_of(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> make_pack(const std::vector<std::pair<std::string, std::string>>& files,
                               bool recovery, int compression) {
  std::vector<PackSource> sources;
  for (const auto& [name, text] : files) {
    PackSource s;
    s.name = name;
    s.data = bytes_of(text);
    s.compression = compression;
    sources.push_back(std::move(s));
  }
  std::vector<uint8_t> out;
  std::string error;
  PackWriteOptions o;
  o.recovery = recovery;
  // A failed build is recorded with the writer's error text, and the function still returns
  // whatever out holds.
  EXPECT_TRUE(build_pack(std::move(sources), o, out, error)) << error;
  return out;
}

void reset_storage(const std::string& root) {
  reset_pack_index();
  // An empty path with offset 0 detaches any pack attached by an earlier test.
  use_attached_pack("", 0);
  load_components();
  set_loader_config(LoaderConfig{});
  set_compiler_files({});
  set_preload_lookup(nullptr);
  set_resource_root(root);
  clear_path_cache();
  reset_storage_diag();
}

int survey(const std::string& root) {
  reset_storage(root);
  return survey_pack_folder(root);
}

std::string read_name(const std::string& name, bool report_missing) {
  ResourceHandle h;
  // Returns "<fail>" on any nonzero status, which tests can tell apart from an empty file that
  // reads as "".
  if (read_resource(h, name, report_missing, true) != 0) return "<fail>";
  return std::string(h.data.begin(), h.data.end());
}

}  // namespace zv::test
