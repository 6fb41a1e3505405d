// zvpack: builds, lists, verifies and extracts pack archives and attaches one to the engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zv {

struct PackedEntry {
  std::string name;  // CP932 lookup form
  uint32_t hash = 0;
  uint8_t kind = 0;
  uint8_t compression = 0;
  uint32_t size = 0;
  uint32_t stored_size = 0;
  uint64_t offset = 0;
  uint32_t checksum = 0;
};

// Reads the header and entry table of the pack that starts at base in file.
bool parse_pack(const std::vector<uint8_t>& file, uint64_t base, std::vector<PackedEntry>& entries,
                std::string& error);
// The contents of one entry (checked, repaired when its record allows). repaired is set when a
// damaged block was mended.
bool unpack_entry(const std::vector<uint8_t>& file, uint64_t base, const PackedEntry& e,
                  std::vector<uint8_t>& out, bool& repaired, std::string& error);

struct CreateOptions {
  bool recovery = true;
  bool store_only = false;
  int level = 9;
};
// Each returns a process exit status (0 ok) and writes messages to err.
int zvpack_create(const std::string& out_path, const std::string& folder,
                  const CreateOptions& options, FILE* err);
int zvpack_list(const std::string& pack_path, FILE* out, FILE* err);
int zvpack_verify(const std::string& pack_path, FILE* out, FILE* err);
int zvpack_extract(const std::string& pack_path, const std::string& folder, FILE* err);
// title_id, when not empty, is stored beside the pack for the engine to use.
int zvpack_attach(const std::string& engine_path, const std::string& pack_path,
                  const std::string& out_path, bool screen_saver, FILE* err,
                  const std::string& title_id = {});
int zvpack_main(int argc, char** argv);

// The file offset and size of a named ELF section; false when absent or not an ELF file.
bool find_elf_section(const std::vector<uint8_t>& file, const std::string& name, uint64_t& offset,
                      uint64_t& size);

}  // namespace zv
