// A stand-in for loaded script files: three files with fixed names and instruction counts, so
// thread code can be tested without compiled files.
#pragma once

#include <string_view>

#include "script/script_thread.h"

namespace zv::test {

inline constexpr std::string_view kFakeNames[] = {"main.zs", "sub/Lib.zs", "third.zs"};
inline constexpr int kFakeCounts[] = {100, 40, 7};

inline void install_fake_files() {
  auto& h = script_file_hooks();
  h.file_count = [] { return 3; };
  h.file_name = [](int n) { return kFakeNames[n]; };
  h.switch_file = [](ScriptThread& t, int n) {
    t.file = reinterpret_cast<const ScriptFile*>(&kFakeCounts[n]);
    t.file_no = static_cast<uint16_t>(n);
    t.ip_limit = kFakeCounts[n];
    return true;
  };
  h.line_of = [](const ScriptThread& t, int32_t ip) { return static_cast<uint32_t>(ip + 1); };
}

inline void remove_fake_files() {
  script_file_hooks() = ScriptFileHooks{};
}

}  // namespace zv::test
