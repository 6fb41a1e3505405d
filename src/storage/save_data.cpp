// The data slots and memory images, and the moves between them and save files on disk.
#include "storage/save_data.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "core/error_codes.h"
#include "platform/folders.h"
#include "platform/platform.h"

namespace zv {
namespace {

// The smallest buffer write_memory_image gives an image; that function never shrinks a buffer, so
// bytes past filled may remain from an earlier image.
constexpr size_t kMinImageCapacity = 51200;

// The whole file, or false with errno set (ENOENT when there is none).
bool read_whole(const std::string& path, std::vector<uint8_t>& out) {
  // errno is cleared so that an open failure which sets no error is reported as EISDIR rather than
  // a stale value; write_save_file treats only ENOENT as a missing file.
  errno = 0;
  platform::ReadFile f;
  if (!platform::open_read_file(path, f)) {
    if (errno == 0) errno = EISDIR;
    return false;
  }
  bool ok = true;
  try {
    out.resize(f.size);
    ok = f.size == 0 || platform::read_file_at(f, 0, out.data(), out.size());
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    ok = false;
  }
  if (ok && f.size == 0) out.clear();
  if (!ok && errno == 0) errno = EIO;
  platform::close_read_file(f);
  return ok;
}

std::string parent_folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Locates dno in a save image held in memory and copies its payload.
int record_from_bytes(const uint8_t* data, size_t size, int dno, LoadedRecord& out) {
  save::SaveTable t;
  if (int r = save::read_table(data, size, t)) return r;
  uint64_t at = 0;
  if (int r = save::block_offset(t, dno, size, at)) return r;
  // block_offset keeps at at most size - 16, so room cannot wrap; read_block_head then checks that
  // the S payload bytes fit before they are copied.
  const uint64_t room = size - at - save::kBlockHeadBytes;
  if (int r = save::read_block_head(data + at, dno, room, out.header)) return r;
  const uint8_t* payload = data + at + save::kBlockHeadBytes;
  try {
    out.payload.assign(payload, payload + out.header.stored);
  } catch (const std::bad_alloc&) {
    return save::kSaveNoMemory;
  }
  return 0;
}

}  // namespace

SaveData& save_data() {
  // Allocated once and never deleted, so the state stays usable until the process ends.
  static SaveData* data = new SaveData;
  return *data;
}

void reset_save_data() {
  clear_save_slots();
  for (MemoryImage& m : save_data().images) m = MemoryImage{};
}

void clear_save_slots() {
  // Swapping with an empty vector frees each slot's memory, which clear would keep.
  for (auto& s : save_data().slots) std::vector<uint8_t>().swap(s);
}

std::vector<save::SlotRef> filled_save_slots(int max_dno) {
  std::vector<save::SlotRef> out;
  for (int d = 1; d <= max_dno && d <= save::kMaxDno; ++d) {
    const auto& s = save_data().slots[d];
    if (!s.empty()) out.push_back({d, s.data(), s.size()});
  }
  return out;
}

int write_save_file(const std::string& path, int* err_no, int* bad_dno) {
  std::vector<uint8_t> old, image;
  // The refs point into the slots, which stay untouched until the image has been written.
  const std::vector<save::SlotRef> slots = filled_save_slots();
  int r = 0;
  // An existing file is merged and a missing one (ENOENT) is built from scratch; any other read
  // failure, such as a folder at path, becomes a create error that carries errno.
  if (read_whole(path, old)) {
    r = save::merge_save(old.data(), old.size(), slots, image, bad_dno);
  } else if (errno == ENOENT) {
    r = save::build_save(slots, image);
    if (r == 0 && !platform::make_folders(parent_folder(path))) r = kErrSaveCreate;
  } else {
    r = kErrSaveCreate;
  }
  if (r == 0 && !platform::write_whole_file(path, image.data(), image.size())) r = kErrSaveCreate;
  if (r == kErrSaveCreate && err_no) *err_no = errno;
  // Slots are emptied only after a successful write, so after a failure they are still there for
  // another attempt.
  if (r == 0) clear_save_slots();
  return r;
}

int write_memory_image(int m) {
  std::vector<uint8_t> image;
  // DNOs 1023 and 1024 are left out, so an image never contains the packed-images slot.
  if (int r = save::build_save(filled_save_slots(save::kImageMaxDno), image)) return r;
  MemoryImage& dst = save_data().images[m];
  try {
    // Example: an empty image that receives a 3000-byte save grows to 51200 bytes with filled
    // 3000; a later 60000-byte save grows it to 60000.
    size_t capacity = std::max({dst.bytes.size(), image.size(), kMinImageCapacity});
    dst.bytes.resize(capacity);
  } catch (const std::bad_alloc&) {
    return save::kSaveNoMemory;
  }
  std::copy(image.begin(), image.end(), dst.bytes.begin());
  dst.filled = image.size();
  dst.read_pos = 0;
  // Every slot is emptied, including 1023 and 1024, which were not written into the image.
  clear_save_slots();
  return 0;
}

int read_save_record(const std::string& path, int dno, LoadedRecord& out) {
  platform::ReadFile f;
  if (!platform::open_read_file(path, f)) return kErrSaveOpen;
  uint8_t head[save::kFirstBlock];
  // Only the header and table are read here; a file shorter than 4112 bytes leaves read_table to
  // report the missing part.
  size_t n = f.size < sizeof head ? static_cast<size_t>(f.size) : sizeof head;
  int r = platform::read_file_at(f, 0, head, n) ? 0 : kErrSaveOpen;
  save::SaveTable t;
  uint64_t at = 0;
  uint8_t block[save::kBlockHeadBytes];
  if (r == 0) r = save::read_table(head, n, t);
  if (r == 0) r = save::block_offset(t, dno, f.size, at);
  if (r == 0 && !platform::read_file_at(f, at, block, sizeof block)) r = kErrSaveDamaged;
  if (r == 0) r = save::read_block_head(block, dno, f.size - at - sizeof block, out.header);
  if (r == 0) {
    try {
      out.payload.resize(out.header.stored);
      if (!platform::read_file_at(f, at + sizeof block, out.payload.data(), out.payload.size()))
        r = kErrSaveDamaged;
    } catch (const std::bad_alloc&) {
      r = save::kSaveNoMemory;
    }
  }
  // No step returns early after the open, so the file is closed on every path.
  platform::close_read_file(f);
  return r;
}

int read_image_record(int m, int dno, LoadedRecord& out) {
  MemoryImage& image = save_data().images[m];
  image.read_pos = 0;
  return record_from_bytes(image.bytes.data(), image.filled, dno, out);
}

int pack_memory_images() {
  std::array<save::ImageView, save::kMemoryImages> views;
  for (int i = 0; i < save::kMemoryImages; ++i) {
    const MemoryImage& m = save_data().images[i];
    views[i] = {m.bytes.data(), m.filled};
  }
  std::vector<uint8_t> record;
  if (int r = save::memory_images_record(views, record)) return r;
  save_data().slots[save::kImagesDno] = std::move(record);
  return 0;
}

int unpack_memory_images(const LoadedRecord& record) {
  std::array<std::vector<uint8_t>, save::kMemoryImages> images;
  // Decoding into temporaries first leaves every image unchanged on failure; afterwards each
  // buffer is exactly its filled length, which may be below 51200 until write_memory_image grows
  // it.
  if (int r = save::decode_memory_images(record.header, record.payload.data(), images)) return r;
  for (int i = 0; i < save::kMemoryImages; ++i) {
    MemoryImage& m = save_data().images[i];
    m.filled = images[i].size();
    m.read_pos = 0;
    m.bytes = std::move(images[i]);
  }
  return 0;
}

}  // namespace zv
