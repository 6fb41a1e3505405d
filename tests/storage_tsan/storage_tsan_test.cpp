// Reads of packs and loose files from several threads at once, through the loader, with and
// without the file-read thread, and while the stop flag is raised. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "storage/pack_format.h"
#include "storage_test_util.h"

namespace zv {

namespace {

using test::TempDir;

std::string body(int i) {
  std::string s;
  for (int k = 0; s.size() < static_cast<size_t>(300 + i * 211); ++k)
    s += "entry " + std::to_string(i) + " line " + std::to_string(k) + "\n";
  return s;
}

// A game folder with a pack (stored and zlib entries, one stored entry with a damaged byte its
// recovery record repairs) and loose files whose names differ in case from the requests.
struct Game {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> names;  // request, contents

  Game() {
    std::vector<std::pair<std::string, std::string>> packed;
    for (int i = 0; i < 24; ++i) packed.emplace_back("pk\\f" + std::to_string(i) + ".txt", body(i));
    std::vector<uint8_t> zlib = test::make_pack(packed, true, 1);
    test::write_bytes(dir.path() + "a.zpf", zlib);
    std::vector<uint8_t> stored = test::make_pack(
        {{"st\\big.bin", std::string(5000, 's')}, {"st\\s.txt", "stored"}}, true, 0);
    auto at = std::search(stored.begin(), stored.end(), std::string(64, 's').begin(),
                          std::string(64, 's').end());
    at[10] ^= 0x21;
    test::write_bytes(dir.path() + "b.zpf", stored);
    for (auto& [n, b] : packed) names.emplace_back(n, b);
    names.emplace_back("st\\big.bin", std::string(5000, 's'));
    names.emplace_back("st\\s.txt", "stored");
    for (int i = 0; i < 24; ++i) {
      std::string b = body(100 + i);
      test::write_text(dir.path() + "Loose/File" + std::to_string(i) + ".TXT", b);
      names.emplace_back("loose\\file" + std::to_string(i) + ".txt", b);
    }
  }
};

// Threads read every name many times; a read that fails is counted, a wrong result too.
struct Tally {
  std::atomic<int> ok{0}, failed{0}, wrong{0};
};

void read_many(const Game& g, int seed, int rounds, Tally& t) {
  std::vector<uint8_t> out;
  for (int r = 0; r < rounds; ++r)
    for (size_t n = 0; n < g.names.size(); ++n) {
      const auto& [name, contents] = g.names[(n * 7 + seed) % g.names.size()];
      if (!read_resource(name, out)) {
        ++t.failed;
      } else if (std::string(out.begin(), out.end()) != contents) {
        ++t.wrong;
      } else {
        ++t.ok;
      }
    }
}

void run_threads(const Game& g, int count, int rounds, Tally& t) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back([&, i] { read_many(g, i * 5, rounds, t); });
  for (auto& th : threads) th.join();
}

// 0: reads on the callers without a stop gate, 1: the engine's way (on the callers, gated by the
// stop flag), 2: on a file-read thread of their own.
class StorageTsan : public ::testing::TestWithParam<int> {};

TEST_P(StorageTsan, ConcurrentReadsOfPacksAndLooseFiles) {
  Game g;
  ASSERT_EQ(test::survey(g.dir.path()), 0);
  release_pack_files();  // the first lookups race to map the packs again
  reset_storage_diag();
  reset_error_state();
  set_error_presenter([](int, const std::string&) {});
  std::atomic<bool> stop{false};
  if (GetParam() > 0) start_file_read_thread(&stop, GetParam() == 2);
  Tally t;
  run_threads(g, 4, 6, t);
  stop_file_read_thread();
  EXPECT_EQ(t.wrong.load(), 0);
  EXPECT_EQ(t.failed.load(), 0);
  EXPECT_EQ(t.ok.load(), static_cast<int>(4 * 6 * g.names.size()));
  EXPECT_EQ(first_error_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(Reads, StorageTsan, ::testing::Values(0, 1, 2), [](const auto& info) {
  return std::string(info.param == 0 ? "Plain" : info.param == 1 ? "Gated" : "OnReadThread");
});

// Readers keep going while the stop flag is raised: a read either succeeds with the right
// contents or fails, none hangs, none gets another request's data, and every read that starts
// after the flag is up fails.
class StorageTsanStop : public ::testing::TestWithParam<bool> {};

TEST_P(StorageTsanStop, ReadsFailCleanlyOnceTheStopFlagIsSet) {
  Game g;
  ASSERT_EQ(test::survey(g.dir.path()), 0);
  std::atomic<bool> stop{false};
  start_file_read_thread(&stop, GetParam());
  Tally t;
  std::atomic<int> late_ok{0};
  auto reader = [&](size_t seed) {
    std::vector<uint8_t> out;
    for (size_t n = seed, after = 0; after < 20; ++n) {
      bool stopped = stop.load();
      const auto& [name, contents] = g.names[n % g.names.size()];
      if (!read_resource(name, out)) {
        ++t.failed;
      } else if (std::string(out.begin(), out.end()) != contents) {
        ++t.wrong;
      } else {
        ++t.ok;
        if (stopped) ++late_ok;
      }
      if (stopped) ++after;
    }
  };
  std::vector<std::thread> threads;
  for (size_t i = 0; i < 3; ++i) threads.emplace_back(reader, i * 11);
  while (t.ok.load() < 100) std::this_thread::yield();
  stop = true;
  for (auto& th : threads) th.join();
  stop_file_read_thread();
  EXPECT_EQ(t.wrong.load(), 0);
  EXPECT_EQ(late_ok.load(), 0);
  EXPECT_GE(t.failed.load(), 60);
  // Without the thread, reads run on the caller again.
  std::vector<uint8_t> out;
  EXPECT_TRUE(read_resource(g.names[0].first, out));
}

INSTANTIATE_TEST_SUITE_P(Reads, StorageTsanStop, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "OnReadThread" : "Gated");
});

}  // namespace
}  // namespace zv
