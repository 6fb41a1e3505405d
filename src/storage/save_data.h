// The save state the commands fill and empty: 1024 data slots and 500 memory images, plus the
// file operations that move them to and from save files on disk. Files are replaced whole: the
// new image is built and checked in memory, written to a temporary file, flushed and renamed
// over the old one, so a failed or interrupted write leaves the old file as it was.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/save_format.h"

namespace zv {

struct MemoryImage {
  std::vector<uint8_t> bytes;  // capacity: bytes.size()
  size_t filled = 0;
  size_t read_pos = 0;
};

struct SaveData {
  std::array<std::vector<uint8_t>, save::kMaxDno + 1> slots;  // by DNO; empty: not filled
  std::array<MemoryImage, save::kMemoryImages> images;
};

SaveData& save_data();
// Start-up and restarts: every slot and memory image empty.
void reset_save_data();
void clear_save_slots();
// The filled slots up to max_dno, in DNO order.
std::vector<save::SlotRef> filled_save_slots(int max_dno = save::kMaxDno);

// Writes the filled slots into the save file at `path` (UTF-8): merged into the file when it
// exists, a new file otherwise (creating its missing folders). 0, kErrSaveMagic/Version/Damaged
// for an existing file that is not a sound save, save::kSaveBadDno (*bad_dno set), or
// kErrSaveCreate with *err_no the system's error number. The file is unchanged on any failure.
int write_save_file(const std::string& path, int* err_no, int* bad_dno);

// Writes the filled slots with DNO 1 to 1022 into memory image m as a new save image; its buffer
// grows to at least 51200 bytes. 0 or save::kSaveNoMemory.
int write_memory_image(int m);

// One record read from a file or a memory image.
struct LoadedRecord {
  save::RecordHeader header;
  std::vector<uint8_t> payload;  // S bytes
};
// Reads the record of `dno` from the file at `path`: kErrSaveOpen, kErrSaveMagic,
// kErrSaveVersion, kErrSaveNoBlock, kErrSaveDamaged or save::kSaveNoMemory.
int read_save_record(const std::string& path, int dno, LoadedRecord& out);
// The same from memory image m (its read position is reset first).
int read_image_record(int m, int dno, LoadedRecord& out);

// Replaces slot 1024 with the packed memory images. 0 or a SaveFault.
int pack_memory_images();
// Restores every memory image from a DNO-1024 record. 0 or a SaveFault.
int unpack_memory_images(const LoadedRecord& record);

}  // namespace zv
