// Driver for fuzz targets in builds without libFuzzer: runs every seed file named on the command
// line (files or folders), then a fixed number of deterministic mutations of them, so CTest
// exercises each parser with malformed input under the sanitizers on every run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// An unreadable path yields an empty seed rather than an error.
void add_file(const std::filesystem::path& p, std::vector<Bytes>& seeds) {
  std::ifstream in(p, std::ios::binary);
  seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns a copy of the seed after one to eight random edits: overwrite, bit flip, truncation,
// insertion, a boundary 32-bit value, or four appended bytes.
Bytes mutate(const Bytes& seed, std::mt19937& rng) {
  Bytes b = seed;
  int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    switch (rng() % 6) {
      case 0:
        if (!b.empty()) b[rng() % b.size()] = static_cast<uint8_t>(rng());
        break;
      case 1:
        if (!b.empty()) b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 2:
        // Cuts to a random length shorter than the current one, possibly zero.
        if (!b.empty()) b.resize(rng() % b.size());
        break;
      case 3:
        // On a non-empty buffer the insert position is at or before the last byte, so nothing is
        // ever inserted after it.
        b.insert(b.begin() + (b.empty() ? 0 : rng() % b.size()), static_cast<uint8_t>(rng()));
        break;
      case 4: {  // an interesting 32-bit value somewhere
        static const uint32_t vals[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x100};
        if (b.size() >= 4) {
          // Positions stop at size - 4 so the four written bytes stay inside.
          size_t at = rng() % (b.size() - 3);
          uint32_t v = vals[rng() % 7];
          std::memcpy(&b[at], &v, 4);
        }
        break;
      }
      default:
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(rng()));
    }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 10000;
  std::vector<Bytes> seeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      // Text that is not a number parses as 0, leaving only the seed runs.
      runs = std::strtol(argv[i] + 7, nullptr, 10);
      continue;
    }
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
      // Sorting fixes the seed order, so with the fixed generator seed every run repeats the same
      // inputs.
      std::sort(files.begin(), files.end());
      for (const auto& f : files) add_file(f, seeds);
    } else if (std::filesystem::is_regular_file(p)) {
      add_file(p, seeds);
    }
  }
  // With no seeds, mutations start from an empty input, which only insertions and appends can
  // grow.
  if (seeds.empty()) seeds.push_back({});
  // Each seed is run once unchanged before any mutation.
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  std::mt19937 rng(12345);
  for (long r = 0; r < runs; ++r) {
    Bytes b = mutate(seeds[rng() % seeds.size()], rng);
    LLVMFuzzerTestOneInput(b.data(), b.size());
  }
  std::printf("fuzz replay: %zu seeds, %ld mutations, no fault\n", seeds.size(), runs);
  return 0;
}
