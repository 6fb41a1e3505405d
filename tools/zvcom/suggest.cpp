/*
 * Suggests near names for an unknown word and finds the first character in a UTF-8 line that CP932
 * cannot hold. did_you_mean ranks candidates by edit_distance. edit_distance fills a full
 * (len(a)+1) x (len(b)+1) table and compares ASCII letters without case through fold. cp932_misfit
 * walks the line one UTF-8 sequence at a time and passes each multi-byte sequence to the CP932
 * converter.
 */
#include "suggest.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "common/cp932.h"

namespace zv::zvcom {
namespace {

char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// A swap is counted only as one step between neighbouring rows and columns, so letters once
// swapped are not edited again. Example: "teh" against "the" ends at row 3, column 3, where the
// swap branch gives d[1][1] + 1 = 0 + 1 = 1.
size_t edit_distance(std::string_view a, std::string_view b) {
  // Insertions, deletions, changes, and two neighbours swapped (the commonest slip) count 1.
  const size_t w = b.size() + 1;
  std::vector<size_t> d((a.size() + 1) * w);
  for (size_t i = 0; i <= a.size(); ++i) d[i * w] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1;
      size_t v =
          std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1, d[(i - 1) * w + j - 1] + cost});
      if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1]))
        v = std::min(v, d[(i - 2) * w + j - 2] + 1);
      d[i * w + j] = v;
    }
  }
  return d[a.size() * w + b.size()];
}

std::string did_you_mean(std::string_view word, const std::vector<std::string>& candidates) {
  // Every name is near a one- or two-letter word: those get no suggestion.
  if (word.size() < 3) return {};
  // A word of 3 to 5 characters allows 1 edit, 6 to 8 allows 2, and 9 or more allows 3.
  const size_t limit = std::clamp<size_t>(word.size() / 3, 1, 3);
  size_t best = limit + 1;
  std::vector<const std::string*> nearest;
  for (const std::string& c : candidates) {
    // Far longer or shorter names cannot be near; skip the table work for them.
    size_t gap = c.size() > word.size() ? c.size() - word.size() : word.size() - c.size();
    // c == word is case-sensitive, so a candidate that differs only in case is kept and scores 0.
    if (gap > limit || c == word) continue;
    size_t d = edit_distance(word, c);
    if (d < best) {
      best = d;
      nearest.clear();
    }
    // Only the first three names at the best distance are kept, in candidate order, and a repeated
    // name is added once. The pointers point into candidates, which outlives this function's use
    // of them.
    if (d == best && nearest.size() < 3 &&
        std::find_if(nearest.begin(), nearest.end(), [&](auto* n) { return *n == c; }) ==
            nearest.end()) {
      nearest.push_back(&c);
    }
  }
  if (nearest.empty()) return {};
  std::string s = " (did you mean ";
  for (size_t i = 0; i < nearest.size(); ++i) {
    // One name stands alone, two become "X or Y", and three become "X, Y or Z".
    if (i) s += i + 1 == nearest.size() ? " or " : ", ";
    s += *nearest[i];
  }
  return s + "?)";
}

std::string cp932_misfit(std::string_view line, size_t from, int& col) {
  std::string out;
  for (size_t i = from; i < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    // The sequence length comes from the lead byte. A stray continuation byte (0x80 to 0xBF)
    // counts as one byte and, like ASCII, is never tested.
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    n = std::min(n, line.size() - i);
    std::string_view ch = line.substr(i, n);
    if (n > 1 && !utf8_to_cp932(ch, out)) {
      // The lead-byte payload mask is 0x1F for 2 bytes, 0x0F for 3 and 0x07 for 4. For E2 9C 93,
      // cp goes 0x2, then 0x9C, then 0x2713.
      uint32_t cp = c & (0xFF >> (n + 1));
      for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(ch[k]) & 0x3F);
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      // The column counts bytes from the start of line, not from `from`, and it is left unchanged
      // when nothing is found.
      col = static_cast<int>(i) + 1;
      std::string s = "'";
      ((((s += ch) += "' (") += code) += ") cannot be held in CP932");
      return s;
    }
    i += n;
  }
  return {};
}

}  // namespace zv::zvcom
