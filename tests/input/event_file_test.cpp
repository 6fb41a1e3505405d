// The recorded-input file: every event kind survives writing and reading, hand-written names
// read as the keys they say, and malformed lines are named by number.
#include <gtest/gtest.h>

#include "input/event_file.h"

namespace zv {
namespace {

using platform::Event;
using platform::EventType;

// Fields the caller leaves out stay 0, so each event below sets only what its kind uses.
Event ev(EventType type, int code = 0, int x = 0, int y = 0, int window = 0) {
  Event e;
  e.type = type, e.code = code, e.x = x, e.y = y, e.window = window;
  return e;
}

TEST(EventFile, EveryRecordedEventReadsBackAsItWas) {
  const Event events[] = {
      ev(EventType::KeyDown, 40),
      ev(EventType::KeyUp, 4),
      ev(EventType::MouseMove, 0, 320, -5, 1),
      ev(EventType::MouseDown, 3, 1, 2, 2),
      ev(EventType::MouseUp, 1, 1, 2),
      ev(EventType::Wheel, -3, 0, 0, 3),
      ev(EventType::TouchDown, 4, 10, 20),
      ev(EventType::TouchMove, 4, 11, 21),
      ev(EventType::TouchUp, 4, 11, 21),
      ev(EventType::PadAdded, 15),
      ev(EventType::PadRemoved, 0),
      ev(EventType::PadAxis, 2, 1, -32768),
      ev(EventType::PadButton, 2, 31, 1),
      ev(EventType::PadButton, 2, 0, 0),
      ev(EventType::FocusGained, 0, 0, 0, 1),
      ev(EventType::FocusLost),
      ev(EventType::PointerLeave, 0, 0, 0, 2),
      ev(EventType::Close, 0, 0, 0, 3),
      ev(EventType::Quit),
  };
  // The header comes first so the text parses as a whole file; each event gets its own frame,
  // counting up from 1, which is why frame i + 1 is expected below.
  std::string text(kEventFileHeader);
  uint64_t frame = 1;
  for (const Event& e : events) {
    const std::string line = format_event_line(frame++, e);
    // An empty line means the kind is not written to the file, as with Exposed at the end;
    // asserting here keeps a kind from being dropped without notice.
    ASSERT_FALSE(line.empty()) << static_cast<int>(e.type);
    text += line;
  }
  // The hash line takes the next frame after the last event, and the all-ones value checks that a
  // full 32-bit hash survives.
  text += format_hash_line(FrameHashes{frame, 0x1a2b3c4d, 0xffffffff});
  EventScript s;
  std::string error;
  ASSERT_TRUE(parse_event_file(text, s, error)) << error << "\n" << text;
  // The hash line must not turn into an event: the events and the one hash are read into separate
  // lists.
  ASSERT_EQ(s.events.size(), std::size(events));
  for (size_t i = 0; i < s.events.size(); ++i) {
    const Event& a = s.events[i].event;
    const Event& b = events[i];
    EXPECT_EQ(s.events[i].frame, i + 1);
    EXPECT_EQ(static_cast<int>(a.type), static_cast<int>(b.type)) << i;
    EXPECT_EQ(a.code, b.code) << i;
    EXPECT_EQ(a.x, b.x) << i;
    EXPECT_EQ(a.y, b.y) << i;
    EXPECT_EQ(a.window, b.window) << i;
  }
  ASSERT_EQ(s.hashes.size(), 1u);
  EXPECT_EQ(s.hashes[0].picture, 0x1a2b3c4du);
  EXPECT_EQ(s.hashes[0].vars, 0xffffffffu);
  // Events the file does not hold are left out.
  EXPECT_EQ(format_event_line(1, ev(EventType::Exposed)), "");
}

TEST(EventFile, HandWrittenKeysByName) {
  EventScript s;
  std::string error;
  // The text mixes a comment line, a blank line, leading spaces and a CR before the newline, all
  // of which must be passed over; repeated frame numbers are accepted.
  ASSERT_TRUE(parse_event_file(
      "# clicks and keys\n\n  3 key down enter\r\n3 key up space\n4 key down z\n4 key down 7\n"
      "5 key down f12\n5 key down shift\n6 key down 27\n",
      s, error))
      << error;
  // One expected code for each key line, in order; the lone digit 7 reads as a digit key, while 27
  // reads as a key code, unlike 10, which the malformed cases reject.
  const int scancodes[] = {40, 44, 29, 36, 69, 225, 41};
  ASSERT_EQ(s.events.size(), std::size(scancodes));
  for (size_t i = 0; i < s.events.size(); ++i) EXPECT_EQ(s.events[i].event.code, scancodes[i]);
}

// Frame 0 and a number too large for the frame counter fail like a word that is no number, and
// only a smaller frame after a larger one fails as going back.
TEST(EventFile, MalformedLinesAreNamed) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"1 key down enter\nx key down a\n", "line 2: a line starts with its frame number"},
      {"0 quit\n", "line 1: a line starts with its frame number"},
      {"99999999999999999999 quit\n", "line 1: a line starts with its frame number"},
      {"5 quit\n4 quit\n", "line 2: frame numbers go back"},
      {"1\n", "line 1: no event after the frame number"},
      {"1 key down nosuchkey\n", "line 1: unknown key"},
      {"1 key down 10\n", "line 1: unknown key"},
      {"1 key sideways a\n", "line 1: malformed event"},
      {"1 move 4 0 0\n", "line 1: malformed event"},
      {"1 move 0 0\n", "line 1: malformed event"},
      {"1 move 0 0 99999999\n", "line 1: malformed event"},
      {"1 button down 0 fourth 1 1\n", "line 1: malformed event"},
      {"1 pad axis 16 0 0\n", "line 1: malformed event"},
      {"1 pad button 0 32 down\n", "line 1: malformed event"},
      {"1 teleport\n", "line 1: unknown event"},
      {"1 hash 123456789 0\n", "line 1: a hash line has two hexadecimal hashes"},
      {"1 hash zz 0\n", "line 1: a hash line has two hexadecimal hashes"},
      {"1 a b c d e f g h i\n", "line 1: too many words"},
  };
  for (const auto& c : cases) {
    EventScript s;
    std::string error;
    EXPECT_FALSE(parse_event_file(c.text, s, error)) << c.text;
    // rfind at position 0 tests only that the error starts with the expected text, so whatever
    // follows it on the line may vary.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
  }
}

}  // namespace
}  // namespace zv
