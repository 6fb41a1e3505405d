// The recorded-input file: plain text, one line per event, each stamped with the frame that
// first sees it, and per-frame hashes of window 0's picture and of the user variables. People
// write these by hand as test scripts of clicks and keys, so the parser names the line of any
// mistake and never trusts a number it has not checked.
//
//   # a comment; blank lines are ignored
//   12 key down enter          keys by name (a-z, 0-9, enter, space, escape, ...) or number
//   13 key up enter
//   20 move 0 320 240          window, x, y in client pixels
//   21 button down 0 left 320 240
//   22 button up 0 left 320 240
//   30 wheel 0 -1              window, steps (positive away from the user)
//   40 touch down 0 0 100 80   window, touch point, x, y (also move, up)
//   50 pad add 0 / pad remove 0 / pad axis 0 1 -32768 / pad button 0 3 down
//   60 focus out 0 / focus in 0 / leave 0 / close 0 / quit
//   12 hash 1a2b3c4d 00ff00ff  picture and variables after frame 12
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zv {

struct RecordedEvent {
  uint64_t frame = 0;
  platform::Event event;
};
struct FrameHashes {
  uint64_t frame = 0;
  uint32_t picture = 0;
  uint32_t vars = 0;
};
struct EventScript {
  std::vector<RecordedEvent> events;  // in frame order
  std::vector<FrameHashes> hashes;    // in frame order
};

// False with "line N: what is wrong" in `error` for a malformed file. Frames start at 1 and
// never go back; events and hashes are each kept in file order.
bool parse_event_file(std::string_view text, EventScript& out, std::string& error);
// One line (with its newline) for an event, or the empty text for events not recorded.
std::string format_event_line(uint64_t frame, const platform::Event& e);
std::string format_hash_line(const FrameHashes& h);
// The first line of every recorded file.
inline constexpr std::string_view kEventFileHeader = "# zorvex input record\n";

}  // namespace zv
