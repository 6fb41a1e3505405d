// "Did you mean" suggestions for unknown names: the candidates nearest by edit distance.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zv::zvcom {

// Edit distance of the two words (two neighbours swapped count as one edit), ASCII letters
// compared without case.
size_t edit_distance(std::string_view a, std::string_view b);

// " (did you mean X?)" or " (did you mean X or Y?)": the candidates at the smallest distance from
// word, when that distance is at most a third of the word's length (at least 1, at most 3), at
// most three of them in the order given. Empty when none is that close, or the word is shorter
// than three characters.
std::string did_you_mean(std::string_view word, const std::vector<std::string>& candidates);

// The first character of line, from byte `from` on, that CP932 cannot hold, named for a message:
// "'✓' (U+2713) cannot be held in CP932". col is set to its column (bytes from 1). Empty when
// every character fits.
std::string cp932_misfit(std::string_view line, size_t from, int& col);

}  // namespace zv::zvcom
