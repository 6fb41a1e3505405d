// Save file images: the header and table, locating a block, and building or merging whole images
// in memory so that the file on disk is replaced in one step.
#include <cstring>
#include <new>

#include "common/byte_reader.h"
#include "common/cp932.h"
#include "core/error_codes.h"
#include "storage/save_format.h"

namespace zv::save {
namespace {

// Little-endian and in place; out must already reach at + 4.
void patch_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Appends one block (DNO and record) and records its offset in the table.
bool append_block(std::vector<uint8_t>& out, int dno, const uint8_t* data, size_t size) {
  // Keeping the end within 4 GiB keeps every offset within the table's u32 entries.
  if (out.size() + 4 + size > 0xFFFFFFFFu) return false;
  // The entry of dno, at 16 + 4 × (dno - 1), points at the block's DNO word: the first block of a
  // new image, for DNO 3, puts 4112 at byte 24. dno must be 1 to 1024, and out must already hold
  // the table.
  patch_u32(out, kHeaderBytes + 4 * (dno - 1), static_cast<uint32_t>(out.size()));
  put_u32(out, static_cast<uint32_t>(dno));
  out.insert(out.end(), data, data + size);
  return true;
}

void write_header(std::vector<uint8_t>& out, uint32_t count) {
  out.assign(kFirstBlock, 0);
  patch_u32(out, 0, kMagic);
  patch_u32(out, 4, kVersion);
  patch_u32(out, 8, count);
  patch_u32(out, 12, kTableEntries);
}

// Rewrites an existing image block by block, replacing the blocks that have a slot.
int rewrite(const uint8_t* old, size_t size, const SaveTable& t, const std::vector<SlotRef>& slots,
            std::vector<uint8_t>& out, int* bad_dno) {
  // Indexed by DNO; an entry is cleared once its slot is written, so after the walk only slots the
  // old file did not hold remain.
  const SlotRef* by_dno[kMaxDno + 1] = {};
  for (const SlotRef& s : slots) by_dno[s.dno] = &s;
  uint32_t appended = 0;
  // The table starts empty and is refilled only from the walked blocks, so none of the old table's
  // entries carry over.
  write_header(out, 0);
  ByteReader r(old, size);
  r.seek(kFirstBlock);
  while (r.remaining() > 0) {
    const uint8_t* block = r.cursor();
    uint32_t dno = r.u32();
    if (!r.ok()) return kErrSaveDamaged;
    if (dno < 1 || dno > static_cast<uint32_t>(kMaxDno)) {
      if (bad_dno) *bad_dno = static_cast<int>(dno);
      return kSaveBadDno;
    }
    const uint8_t* head = r.bytes(kRecordHeaderBytes);
    if (!head || !r.skip(read_record_header(head).stored)) return kErrSaveDamaged;
    const SlotRef* s = by_dno[dno];
    bool ok = s ? append_block(out, s->dno, s->data, s->size)
                : append_block(out, static_cast<int>(dno), block + 4, r.cursor() - block - 4);
    if (!ok) return kErrSaveTooLarge;
    by_dno[dno] = nullptr;
  }
  for (const SlotRef& s : slots) {
    if (!by_dno[s.dno]) continue;
    if (!append_block(out, s.dno, s.data, s.size)) return kErrSaveTooLarge;
    ++appended;
  }
  patch_u32(out, 8, t.count + appended);
  return 0;
}

}  // namespace

int read_table(const uint8_t* data, size_t size, SaveTable& out) {
  ByteReader r(data, size);
  // A short buffer leaves ok false, so fewer than 4 bytes still read as a wrong magic.
  if (r.u32() != kMagic || !r.ok()) return kErrSaveMagic;
  if (r.u32() != kVersion || !r.ok()) return kErrSaveVersion;
  out.count = r.u32();
  r.u32();  // the table size: always 1024, not needed to read
  for (uint32_t& o : out.offsets) o = r.u32();
  return r.ok() ? 0 : kErrSaveDamaged;
}

int block_offset(const SaveTable& t, int dno, uint64_t file_size, uint64_t& offset) {
  if (dno < 1 || dno > kMaxDno || t.offsets[dno - 1] == 0) return kErrSaveNoBlock;
  offset = t.offsets[dno - 1];
  // Checking file_size first keeps file_size - 16 from wrapping: with file_size 4120, an offset of
  // 4112 exceeds 4104 and is reported as damaged.
  if (offset < kFirstBlock || file_size < kBlockHeadBytes || offset > file_size - kBlockHeadBytes)
    return kErrSaveDamaged;
  return 0;
}

int read_block_head(const uint8_t* p, int dno, uint64_t room, RecordHeader& h) {
  ByteReader r(p, kBlockHeadBytes);
  if (r.u32() != static_cast<uint32_t>(dno)) return kErrSaveDamaged;
  h = read_record_header(p + 4);
  return h.stored <= room ? 0 : kErrSaveDamaged;
}

int build_save(const std::vector<SlotRef>& slots, std::vector<uint8_t>& out) {
  try {
    write_header(out, static_cast<uint32_t>(slots.size()));
    for (const SlotRef& s : slots)
      if (!append_block(out, s.dno, s.data, s.size)) return kErrSaveTooLarge;
  } catch (const std::bad_alloc&) {
    return kSaveNoMemory;
  }
  return 0;
}

int merge_save(const uint8_t* old, size_t size, const std::vector<SlotRef>& slots,
               std::vector<uint8_t>& out, int* bad_dno) {
  SaveTable t;
  if (int r = read_table(old, size, t)) return r;
  // Every table entry is checked before anything is built; empty entries (kErrSaveNoBlock) pass.
  for (int d = 1; d <= kMaxDno; ++d) {
    uint64_t offset = 0;
    int r = block_offset(t, d, size, offset);
    if (r == kErrSaveDamaged) return r;
  }
  bool overlap = false;
  // Example: an old file that holds DNO 5 takes slots 2 and 7 by appending, but a slot for 5
  // forces the rewrite.
  for (const SlotRef& s : slots) overlap |= t.offsets[s.dno - 1] != 0;
  try {
    if (overlap) return rewrite(old, size, t, slots, out, bad_dno);
    out.assign(old, old + size);
    for (const SlotRef& s : slots)
      if (!append_block(out, s.dno, s.data, s.size)) return kErrSaveTooLarge;
    // append_block has already patched the new blocks' table entries inside the copied header, so
    // only the count is left to update.
    patch_u32(out, 8, t.count + static_cast<uint32_t>(slots.size()));
  } catch (const std::bad_alloc&) {
    return kSaveNoMemory;
  }
  return 0;
}

int save_file_name(std::string_view name, std::string& out) {
  out.assign(name);
  cp932_normalise_name(out);
  // The limit applies before ".sd" is added, so the result can be up to 35 bytes long.
  if (out.size() > 32) return kErrSaveNameLength;
  // The scan advances by cp932_char_len rather than one byte at a time, so only the bytes it lands
  // on are compared with '\'.
  for (size_t i = 0; i < out.size(); i += cp932_char_len(out, i))
    if (out[i] == '\\') return kErrSaveNameSlash;
  size_t n = out.size();
  // Only a lower-case "sd" is tested, which relies on the normalising above: "A.SD" becomes "a.sd"
  // with nothing added, and "Save1" becomes "save1.sd".
  bool has_ext = n >= 3 && out[n - 3] == '.' && out[n - 2] == 's' && out[n - 1] == 'd';
  if (!has_ext) out += ".sd";
  return 0;
}

}  // namespace zv::save
