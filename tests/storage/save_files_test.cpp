// Save files on disk: a refused or failed write keeps the old file byte for byte, a write killed
// at any moment leaves the old file or the new one, and memory images hold what a file holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/error_codes.h"
#include "storage/codecs.h"
#include "storage/save_data.h"
#include "storage_test_util.h"

namespace zv {
namespace {

std::vector<uint8_t> int_record(std::vector<int64_t> values) {
  uint32_t n = static_cast<uint32_t>(values.size());
  std::vector<uint8_t> rec;
  EXPECT_EQ(
      save::variable_record(1000, {1, 1, &n, values.size(), values.data(), nullptr, nullptr}, rec),
      0);
  return rec;
}

// A picture that does not compress, so that writing it takes a while.
std::vector<uint8_t> noisy_layer(int w, int h, uint32_t seed) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (auto& b : px) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  std::vector<uint8_t> rec;
  EXPECT_EQ(save::layer_record(w, h, px.data(), rec), 0);
  return rec;
}

std::vector<uint8_t> image_of(int dno, const std::vector<uint8_t>& rec) {
  std::vector<uint8_t> out;
  EXPECT_EQ(save::build_save({{dno, rec.data(), rec.size()}}, out), 0);
  return out;
}

class SaveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    load_components();
    reset_save_data();
    path_ = dir_.path() + "slot.sd";
  }
  void TearDown() override { reset_save_data(); }
  int write() { return write_save_file(path_, &err_no_, &bad_dno_); }
  test::TempDir dir_;
  std::string path_;
  int err_no_ = 0, bad_dno_ = 0;
};

TEST_F(SaveFiles, WritesCreateFoldersAndLoadBack) {
  path_ = dir_.path() + "a/b/save/slot.sd";
  save_data().slots[7] = int_record({3, 4});
  ASSERT_EQ(write(), 0);
  EXPECT_TRUE(save_data().slots[7].empty());  // a write empties the slots
  LoadedRecord rec;
  ASSERT_EQ(read_save_record(path_, 7, rec), 0);
  save::VariableData d;
  ASSERT_EQ(save::decode_variable(rec.header, rec.payload.data(), d), 0);
  EXPECT_EQ(d.ints, (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(read_save_record(path_, 8, rec), kErrSaveNoBlock);
  EXPECT_EQ(read_save_record(dir_.path() + "none.sd", 7, rec), kErrSaveOpen);
}

TEST_F(SaveFiles, ARefusedOrFailedWriteKeepsTheOldFile) {
  const std::vector<uint8_t> rec = int_record({1});
  // A block with DNO 2000 in the old file, met while rewriting block 1.
  std::vector<uint8_t> bad = image_of(1, rec);
  std::vector<uint8_t> tail = image_of(2, rec);
  bad.insert(bad.end(), tail.begin() + 4112, tail.end());
  bad[4112 + 4 + rec.size()] = 0xD0;
  bad[4112 + 4 + rec.size() + 1] = 0x07;
  const std::vector<uint8_t> not_a_save = {'N', 'O', 'P', 'E', 1, 2, 3};
  struct Case {
    std::vector<uint8_t> old;
    int want;
  } cases[] = {{bad, save::kSaveBadDno}, {not_a_save, kErrSaveMagic}};
  for (const Case& c : cases) {
    test::write_bytes(path_, c.old);
    save_data().slots[1] = rec;
    EXPECT_EQ(write(), c.want);
    EXPECT_EQ(test::read_bytes(path_), c.old);
  }
  EXPECT_EQ(bad_dno_, 2000);

  // The temporary file cannot be made: the system's reason comes back, the file stays.
  const std::vector<uint8_t> good = image_of(1, rec);
  test::write_bytes(path_, good);
  std::string temp = path_ + ".tmp" + std::to_string(getpid());
  ASSERT_EQ(mkdir(temp.c_str(), 0755), 0);
  save_data().slots[1] = int_record({2});
  EXPECT_EQ(write(), kErrSaveCreate);
  EXPECT_EQ(err_no_, EISDIR);
  EXPECT_EQ(test::read_bytes(path_), good);
  rmdir(temp.c_str());
}

// A child rewrites the file over and over, alternating two contents; it is killed at different
// moments and the file is always one of the two, whole.
TEST_F(SaveFiles, AWriteKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  const std::vector<uint8_t> a = noisy_layer(640, 480, 1), b = noisy_layer(800, 600, 2);
  const std::vector<uint8_t> file_a = image_of(1, a), file_b = image_of(1, b);
  for (int round = 0; round < 6; ++round) {
    ::unlink(path_.c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < 100000; ++i) {
        save_data().slots[1] = (i % 2) ? b : a;
        if (write() != 0) _exit(3);
      }
      _exit(0);
    }
    struct stat st {};
    while (::stat(path_.c_str(), &st) != 0) usleep(1000);
    usleep(3000 + 7000 * round);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    std::vector<uint8_t> now = test::read_bytes(path_);
    EXPECT_TRUE(now == file_a || now == file_b) << "round " << round << ": " << now.size();
  }
}

TEST_F(SaveFiles, MemoryImagesHoldSavesAndTravelThroughDno1024) {
  save_data().slots[1] = int_record({11});
  save_data().slots[1023] = int_record({99});  // beyond what an image holds: stays
  ASSERT_EQ(write_memory_image(3), 0);
  EXPECT_GE(save_data().images[3].bytes.size(), 51200u);
  LoadedRecord rec;
  ASSERT_EQ(read_image_record(3, 1, rec), 0);
  EXPECT_EQ(read_image_record(3, 1023, rec), kErrSaveNoBlock);
  EXPECT_EQ(read_image_record(4, 1, rec), kErrSaveMagic);  // an empty image

  clear_save_slots();
  ASSERT_EQ(pack_memory_images(), 0);
  ASSERT_EQ(write(), 0);
  const std::vector<uint8_t> before(
      save_data().images[3].bytes.begin(),
      save_data().images[3].bytes.begin() + static_cast<long>(save_data().images[3].filled));
  reset_save_data();
  ASSERT_EQ(read_save_record(path_, 1024, rec), 0);
  ASSERT_EQ(unpack_memory_images(rec), 0);
  EXPECT_EQ(save_data().images[3].bytes, before);
  ASSERT_EQ(read_image_record(3, 1, rec), 0);
}

}  // namespace
}  // namespace zv
