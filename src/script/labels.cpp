/*
 * Holds the loaded label table and a 256-entry index into it by the hash's top byte, and copies
 * the table's pointer and size into label_view so label_at can read them inline. load_labels
 * replaces both only once the whole file and every file number pass; find_label hashes the name
 * and scans forward from its bucket's start.
 */
#include "script/labels.h"

#include <algorithm>
#include <array>

#include "common/hash.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "script/compiled_files.h"

namespace zv {
namespace {

std::vector<Label> g_labels;
// Entry b: index of the first label whose hash has b as its top byte (or a later one).
std::array<uint32_t, 256> g_buckets{};

void publish() {
  label_view::data = g_labels.data();
  label_view::count = g_labels.size();
}

}  // namespace

namespace label_view {
const Label* data = nullptr;
size_t count = 0;
}  // namespace label_view

bool load_labels(std::span<const uint8_t> data, int script_count) {
  LabelFile f;
  bool ok = read_label_file(data.data(), data.size(), f);
  // ok stays false after the first label whose file number is out of range, which also ends the
  // loop.
  for (size_t i = 0; ok && i < f.labels.size(); ++i) ok = f.labels[i].file_no < script_count;
  if (!ok) {
    report_plain(kErrCompiledFile, true);
    return false;
  }
  // Forcing bucket 0 to 0 and clamping every entry to the label count keeps each scan start inside
  // the table.
  f.buckets[0] = 0;
  for (auto& b : f.buckets) b = std::min<uint32_t>(b, static_cast<uint32_t>(f.labels.size()));
  g_labels = std::move(f.labels);
  g_buckets = f.buckets;
  // label_view must be refreshed after every change, since the moved-in vector has a new buffer.
  publish();
  return true;
}

void clear_labels() {
  g_labels.clear();
  g_buckets.fill(0);
  publish();
}

int find_label(std::string_view name) {
  uint32_t h = murmur2(name);
  // The scan runs on past the bucket to the table's end, so a name that is absent costs a scan
  // from its bucket to the last label.
  for (size_t i = g_buckets[h >> 24]; i < g_labels.size(); ++i) {
    const Label& l = g_labels[i];
    if (l.hash == h && l.name == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace zv
