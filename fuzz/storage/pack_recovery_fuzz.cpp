// The check-and-repair of stored bytes against a recovery record of arbitrary bytes: it must
// never read or write outside the buffer and the record. Input: 4-byte checksum, 2-byte data
// length, the data, then the record.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/byte_reader.h"
#include "common/hash.h"
#include "storage/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  uint32_t checksum = zv::load_u32(data);
  size_t n = zv::load_u16(data + 4);
  data += 6;
  size -= 6;
  if (n > size) n = size;
  // Exact-size copies so that the sanitizers see any step outside them.
  std::vector<uint8_t> buf(data, data + n);
  std::vector<uint8_t> record(data + n, data + size);
  bool ok = zv::check_and_repair(buf.data(), buf.size(), checksum, record.data(), record.size());
  if (ok && zv::murmur2(buf.data(), buf.size()) != checksum) __builtin_trap();
  return 0;
}
