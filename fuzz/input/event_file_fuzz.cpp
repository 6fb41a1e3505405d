// The recorded-input file parser over arbitrary bytes; whatever it accepts writes back to lines
// it accepts again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/event_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::EventScript script;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!zv::parse_event_file(text, script, error)) return 0;
  std::string again;
  for (const zv::RecordedEvent& e : script.events) again += zv::format_event_line(e.frame, e.event);
  zv::EventScript second;
  if (!zv::parse_event_file(again, second, error) || second.events.size() != script.events.size())
    std::abort();
  return 0;
}
