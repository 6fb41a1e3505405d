// Shared helpers of the storage tests: temporary game folders and small file writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/diag.h"
#include "storage/loader.h"
#include "storage/pack.h"
#include "storage/pack_writer.h"

namespace zv::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder, ending in '/'.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void write_bytes(const std::string& path, const std::vector<uint8_t>& data);
void write_text(const std::string& path, const std::string& text);
std::vector<uint8_t> read_bytes(const std::string& path);
std::vector<uint8_t> bytes_of(const std::string& s);

// A pack of the given (name, contents) pairs built by the writer; returns the file bytes.
std::vector<uint8_t> make_pack(const std::vector<std::pair<std::string, std::string>>& files,
                               bool recovery = true, int compression = -1);

// Resets the index, the loader settings and the diagnostics, and points loose reads at root.
void reset_storage(const std::string& root);

// Surveys root; returns the survey result.
int survey(const std::string& root);

// Reads name (lookup form) through the loader; returns the contents or "<fail>".
std::string read_name(const std::string& name, bool report_missing = false);

}  // namespace zv::test
