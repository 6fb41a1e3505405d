#include "text/glyph_cache.h"

#include <array>
#include <cstring>
#include <vector>

#include "text/font_list.h"
#include "text/rasterizer.h"

namespace zv {
namespace {

constexpr int kSets = 512;
constexpr int kWays = 4;

struct Entry {
  GlyphKey key;
  uint32_t generation = 0;  // valid while it equals g_generation
  uint64_t used = 0;
  std::vector<uint8_t> bits;  // keeps its capacity across reuse
  CachedGlyph glyph;
};

std::array<Entry, kSets * kWays> g_entries;
// Clearing the cache moves to a new generation instead of writing every entry: the table's
// pages stay untouched until glyphs are drawn, and a clear costs nothing.
uint32_t g_generation = 1;
std::vector<uint8_t> g_scratch;
const Rasterizer* g_made_by = nullptr;
uint64_t g_clock = 0;
GlyphCacheStats g_stats;

bool same(const GlyphKey& a, const GlyphKey& b) {
  return a.font == b.font && a.cell_height == b.cell_height && a.side == b.side &&
         a.code == b.code && a.bold == b.bold;
}

uint32_t set_of(const GlyphKey& k) {
  uint32_t h = k.code * 0x9E3779B1u;
  h ^= static_cast<uint32_t>(k.font) * 0x85EBCA6Bu;
  h ^= static_cast<uint32_t>(k.cell_height) * 0xC2B2AE35u;
  h ^= k.bold * 0x27D4EB2Fu;
  h ^= h >> 15;
  return h % kSets;
}

// The last byte of a row with ink, -1 for a blank row; rows are whole 32-bit words.
int last_ink_byte(const uint8_t* row, int stride) {
  for (int w = stride / 4 - 1; w >= 0; --w) {
    uint32_t v;
    std::memcpy(&v, row + 4 * w, 4);
    if (!v) continue;
    for (int b = 4 * w + 3;; --b)
      if (row[b]) return b;
  }
  return -1;
}

// Rasterises into the scratch bitmap and keeps its inked rows in the entry.
bool fill(Entry& e, const GlyphKey& k) {
  const std::vector<FontEntry>& fonts = font_list();
  if (k.font < 0 || static_cast<size_t>(k.font) >= fonts.size()) return false;
  GlyphBits g;
  g.side = k.side;
  g.stride = k.side / 8;
  size_t bytes = static_cast<size_t>(g.stride) * g.side;
  if (g_scratch.size() < bytes) g_scratch.resize(bytes);
  std::memset(g_scratch.data(), 0, bytes);
  g.bits = g_scratch.data();
  if (!rasterizer().render(fonts[k.font], k.cell_height, k.bold != 0, k.code, g)) return false;
  CachedGlyph& c = e.glyph;
  c.side = g.side;
  c.stride = g.stride;
  c.rows = 0;
  c.ink_top = -1;
  c.ink_right = -1;
  c.coverage_w = c.coverage_h = 0;
  for (int y = 0; y < g.side; ++y) {
    const uint8_t* row = g.bits + static_cast<size_t>(y) * g.stride;
    int last = last_ink_byte(row, g.stride);
    if (last < 0) continue;
    if (c.ink_top < 0) c.ink_top = y;
    c.rows = y + 1;
    int right = last * 8 + 7;
    for (uint8_t v = row[last]; !(v & 1); v >>= 1) --right;
    if (right > c.ink_right) c.ink_right = right;
  }
  e.bits.assign(g.bits, g.bits + static_cast<size_t>(c.rows) * g.stride);
  c.bits = e.bits.data();
  e.key = k;
  e.generation = g_generation;
  return true;
}

}  // namespace

CachedGlyph* find_glyph(const GlyphKey& key) {
  if (g_made_by != &rasterizer()) {
    clear_glyph_cache();
    g_made_by = &rasterizer();
  }
  Entry* set = &g_entries[static_cast<size_t>(set_of(key)) * kWays];
  Entry* victim = set;
  for (int w = 0; w < kWays; ++w) {
    Entry& e = set[w];
    const bool valid = e.generation == g_generation;
    if (valid && same(e.key, key)) {
      e.used = ++g_clock;
      ++g_stats.hits;
      return &e.glyph;
    }
    if (!valid || (victim->generation == g_generation && e.used < victim->used)) victim = &e;
  }
  ++g_stats.misses;
  victim->generation = 0;
  if (!fill(*victim, key)) return nullptr;
  victim->used = ++g_clock;
  return &victim->glyph;
}

void clear_glyph_cache() {
  if (++g_generation == 0) {  // after 2^32 clears: no stale entry may match the new number
    for (Entry& e : g_entries) e.generation = 0;
    g_generation = 1;
  }
  g_stats = {};
}

GlyphCacheStats glyph_cache_stats() {
  return g_stats;
}

}  // namespace zv
