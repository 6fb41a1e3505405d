// Restoring a thread state text (it comes from save files): any bytes must either restore a
// consistent thread or be refused with an error, and a restored thread must write the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/engine_state.h"
#include "core/errors.h"
#include "script/script_thread.h"

namespace {

constexpr std::string_view kNames[] = {"main.zs", "sub/lib.zs", "third.zs"};
constexpr int kCounts[] = {100, 40, 7};

void install_files() {
  auto& h = zv::script_file_hooks();
  h.file_count = [] { return 3; };
  h.file_name = [](int n) { return kNames[n]; };
  h.switch_file = [](zv::ScriptThread& t, int n) {
    t.file = reinterpret_cast<const zv::ScriptFile*>(&kCounts[n]);
    t.file_no = static_cast<uint16_t>(n);
    t.ip_limit = kCounts[n];
    return true;
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    install_files();
    zv::set_error_presenter([](int, const std::string&) {});
    return true;
  }();
  (void)ready;
  zv::reset_error_state();
  zv::ScriptThread t;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (zv::restore_thread_state(t, text, "THREAD_START") != 0) return 0;
  if (t.ip < 0 || t.ip >= t.ip_limit || t.block_depth > zv::kStackLimit ||
      t.call_depth > zv::kStackLimit || t.loop_depth > zv::kStackLimit) {
    std::abort();
  }
  zv::ScriptThread again;
  if (zv::restore_thread_state(again, zv::thread_state_text(t), "THREAD_START") != 0) std::abort();
  return 0;
}
