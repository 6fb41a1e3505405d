// A save file of arbitrary bytes: every block the table names is located and decoded as a load
// would, and the file is merged with a slot as a write would. Nothing may read outside the bytes,
// and a merge that succeeds must give a file whose blocks all load as a table entry says.
#include <array>
#include <cstdint>
#include <vector>

#include "storage/codecs.h"
#include "storage/save_format.h"

namespace {

using namespace zv;

void load(const std::vector<uint8_t>& file, int dno) {
  save::SaveTable t;
  if (save::read_table(file.data(), file.size(), t) != 0) return;
  uint64_t at = 0;
  if (save::block_offset(t, dno, file.size(), at) != 0) return;
  save::RecordHeader h;
  if (save::read_block_head(file.data() + at, dno, file.size() - at - 16, h) != 0) return;
  std::vector<uint8_t> payload(file.begin() + at + 16, file.begin() + at + 16 + h.stored);
  if (dno == save::kImagesDno && h.kind == save::kVariableRecord) {
    std::array<std::vector<uint8_t>, save::kMemoryImages> images;
    save::decode_memory_images(h, payload.data(), images);
  } else if (h.kind == save::kLayerRecord) {
    save::LayerData d;
    save::decode_layer(h, payload.data(), d);
  } else if (h.kind == save::kGroupRecord) {
    std::vector<save::InnerRecord> inner;
    if (save::split_group(h, payload.data(), inner) != 0) return;
    for (const auto& i : inner) {
      save::VariableData d;
      save::decode_variable(i.header, i.payload, d);
    }
  } else {
    save::VariableData d;
    save::decode_variable(h, payload.data(), d);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (load_components(), true);
  (void)ready;
  const std::vector<uint8_t> file(data, data + size);
  save::SaveTable t;
  if (save::read_table(file.data(), file.size(), t) != 0) return 0;
  for (int dno = 1; dno <= save::kMaxDno; ++dno)
    if (t.offsets[dno - 1] != 0) load(file, dno);
  const std::vector<uint8_t> slot = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int dno : {1, 2, 1024}) {
    std::vector<uint8_t> merged;
    if (save::merge_save(file.data(), file.size(), {{dno, slot.data(), slot.size()}}, merged) != 0)
      continue;
    save::SaveTable m;
    uint64_t at = 0;
    save::RecordHeader h;
    if (save::read_table(merged.data(), merged.size(), m) != 0 ||
        save::block_offset(m, dno, merged.size(), at) != 0 ||
        save::read_block_head(merged.data() + at, dno, merged.size() - at - 16, h) != 0)
      __builtin_trap();
  }
  return 0;
}
