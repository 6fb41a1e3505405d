/*
 * Reads and writes the text form of recorded input. parse_event_file walks the text line by line
 * and splits each line into at most eight words. It checks the frame number and hands the rest
 * either to the hash reader or to parse_event. parse_event picks the event by its kind word and
 * word count and checks every number against its range before storing it in a platform::Event.
 * format_event_line and format_hash_line go the other way, using the same key and button names
 * that parsing accepts; events with no name produce no line.
 */
#include "input/event_file.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "input/key_codes.h"

namespace zv {
namespace {

using platform::Event;
using platform::EventType;

struct KeyName {
  const char* name;
  int vk;
};
constexpr KeyName kKeyNames[] = {
    {"backspace", 8}, {"tab", 9},     {"enter", 13},  {"shift", 16},  {"ctrl", 17},
    {"alt", 18},      {"pause", 19},  {"escape", 27}, {"space", 32},  {"pageup", 33},
    {"pagedown", 34}, {"end", 35},    {"home", 36},   {"left", 37},   {"up", 38},
    {"right", 39},    {"down", 40},   {"insert", 45}, {"delete", 46}, {"lshift", 160},
    {"rshift", 161},  {"lctrl", 162}, {"rctrl", 163}, {"lalt", 164},  {"ralt", 165},
};

// Letters and digits map to themselves, with letters lowercased: 'A' (65) gives "a". Codes 112 to
// 123 give "f1" to "f12", others come from kKeyNames, and anything else is written as its decimal
// number, which key_code reads back only when it is 1 to 255.
std::string key_name(int vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
    return std::string(1, static_cast<char>(vk >= 'A' ? vk + 32 : vk));
  if (vk >= 112 && vk <= 123) return std::string(1, 'f').append(std::to_string(vk - 111));
  for (const KeyName& k : kKeyNames) {
    if (k.vk == vk) return k.name;
  }
  return std::to_string(vk);
}

// Splits a line into at most 8 words.
struct Words {
  std::array<std::string_view, 8> w;
  size_t n = 0;
  bool too_many = false;
};
// Spaces, tabs and carriage returns all separate words, so CRLF files parse like LF ones. A ninth
// word sets too_many and stops the split, and the caller then rejects the line. Example: "12 key
// down enter" gives n = 4.
Words split(std::string_view line) {
  Words out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (out.n == out.w.size()) {
      out.too_many = true;
      break;
    }
    out.w[out.n++] = line.substr(i, j - i);
    i = j;
  }
  return out;
}

// from_chars must consume the whole word, so "12x" and the empty word fail, as does a leading '+'.
// A value that parses but lies outside [lo, hi] also fails.
bool number(std::string_view s, int64_t lo, int64_t hi, int64_t& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && out >= lo && out <= hi;
}

// At most eight hex digits, so the value always fits in 32 bits; unsigned from_chars accepts no
// sign.
bool hex32(std::string_view s, uint32_t& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out, 16);
  return !s.empty() && s.size() <= 8 && ec == std::errc() && p == end;
}

// Single lowercase letters and digits give their uppercase ASCII codes ("a" gives 65), while an
// uppercase "A" matches nothing here and fails. "f1" to "f12" give 112 to 123. Next come the table
// names, and last a plain number from 1 to 255.
bool key_code(std::string_view s, int& vk) {
  if (s.size() == 1 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= '0' && s[0] <= '9'))) {
    vk = s[0] >= 'a' ? s[0] - 32 : s[0];
    return true;
  }
  if (s.size() >= 2 && s.size() <= 3 && s[0] == 'f') {
    int64_t n = 0;
    if (number(s.substr(1), 1, 12, n)) {
      vk = static_cast<int>(111 + n);
      return true;
    }
  }
  for (const KeyName& k : kKeyNames) {
    if (s == k.name) {
      vk = k.vk;
      return true;
    }
  }
  int64_t n = 0;
  if (!number(s, 1, 255, n)) return false;
  vk = static_cast<int>(n);
  return true;
}

// 0 means no such button; parse_event treats that as malformed.
int button_code(std::string_view s) {
  if (s == "left") return 1;
  if (s == "middle") return 2;
  if (s == "right") return 3;
  return 0;
}
// The inverse of button_code; any other code gives null, and format_event_line then writes no
// line.
const char* button_name(int code) {
  return code == 1 ? "left" : code == 2 ? "middle" : code == 3 ? "right" : nullptr;
}

// Coordinates read from a file must lie within plus or minus one million. Windows, wheel steps,
// touch points and pad values each have their own bounds below.
constexpr int64_t kCoordMin = -1000000, kCoordMax = 1000000;

// Reads the event words after the frame number; false with `why` set.
bool parse_event(const Words& w, Event& e, const char*& why) {
  const std::string_view kind = w.w[1];
  // n includes the frame number, so "20 move 0 320 240" has n = 5 and its window is word 2.
  const size_t n = w.n;
  // Stores into out only when word i exists and is in range; on failure out is left as it was.
  auto arg = [&](size_t i, int64_t lo, int64_t hi, int& out) {
    int64_t v = 0;
    if (i >= n || !number(w.w[i], lo, hi, v)) return false;
    out = static_cast<int>(v);
    return true;
  };
  auto window = [&](size_t i) { return arg(i, 0, platform::kMaxWindows - 1, e.window); };
  // why stays "malformed event" unless the key or kind turns out to be unknown.
  why = "malformed event";
  if (kind == "key" && n == 4) {
    if (w.w[2] != "down" && w.w[2] != "up") return false;
    int vk = 0;
    why = "unknown key";
    // A key that parses but has no scancode (0 from scancode_of_virtual_key) counts as unknown.
    if (!key_code(w.w[3], vk) || !scancode_of_virtual_key(vk)) return false;
    e.type = w.w[2] == "down" ? EventType::KeyDown : EventType::KeyUp;
    e.code = scancode_of_virtual_key(vk);
    return true;
  }
  if (kind == "move" && n == 5) {
    e.type = EventType::MouseMove;
    return window(2) && arg(3, kCoordMin, kCoordMax, e.x) && arg(4, kCoordMin, kCoordMax, e.y);
  }
  if (kind == "button" && n == 7) {
    if (w.w[2] != "down" && w.w[2] != "up") return false;
    e.type = w.w[2] == "down" ? EventType::MouseDown : EventType::MouseUp;
    // The word order is direction, window, button name, x, y: "21 button down 0 left 320 240"
    // gives window 0, code 1, x 320, y 240.
    e.code = button_code(w.w[4]);
    return e.code != 0 && window(3) && arg(5, kCoordMin, kCoordMax, e.x) &&
           arg(6, kCoordMin, kCoordMax, e.y);
  }
  if (kind == "wheel" && n == 4) {
    e.type = EventType::Wheel;
    return window(2) && arg(3, -1000, 1000, e.code);
  }
  if (kind == "touch" && n == 7) {
    const std::string_view a = w.w[2];
    if (a != "down" && a != "move" && a != "up") return false;
    e.type = a == "down" ? EventType::TouchDown
             : a == "up" ? EventType::TouchUp
                         : EventType::TouchMove;
    // The touch point number (0 to 255) travels in e.code, next to the window.
    return window(3) && arg(4, 0, 255, e.code) && arg(5, kCoordMin, kCoordMax, e.x) &&
           arg(6, kCoordMin, kCoordMax, e.y);
  }
  if (kind == "pad" && n >= 4) {
    const std::string_view a = w.w[2];
    // The slot is checked before the sub-kind, so a bad slot makes any pad line malformed.
    if (!arg(3, 0, kJoystickSlots - 1, e.code)) return false;
    if ((a == "add" || a == "remove") && n == 4) {
      e.type = a == "add" ? EventType::PadAdded : EventType::PadRemoved;
      return true;
    }
    if (a == "axis" && n == 6) {
      e.type = EventType::PadAxis;
      // The axis index (0 to 5) goes in e.x and its value in e.y.
      return arg(4, 0, 5, e.x) && arg(5, -32768, 32767, e.y);
    }
    if (a == "button" && n == 6 && (w.w[5] == "down" || w.w[5] == "up")) {
      e.type = EventType::PadButton;
      // For pad buttons, e.y carries down as 1 and up as 0, and e.x carries the button number.
      e.y = w.w[5] == "down" ? 1 : 0;
      return arg(4, 0, kJoystickButtonCount - 1, e.x);
    }
    return false;
  }
  if (kind == "focus" && n == 4 && (w.w[2] == "in" || w.w[2] == "out")) {
    e.type = w.w[2] == "in" ? EventType::FocusGained : EventType::FocusLost;
    return window(3);
  }
  if ((kind == "leave" || kind == "close") && n == 3) {
    e.type = kind == "leave" ? EventType::PointerLeave : EventType::Close;
    return window(2);
  }
  if (kind == "quit" && n == 2) {
    e.type = EventType::Quit;
    return true;
  }
  // A known kind reaches this loop only with the wrong word count or sub-word, because every valid
  // form returned earlier.
  for (const char* known :
       {"key", "move", "button", "wheel", "touch", "pad", "focus", "leave", "close", "quit"}) {
    if (kind == known) return false;  // a known event with the wrong words: malformed
  }
  why = "unknown event";
  return false;
}

// Formats up to four ints into the fixed text; snprintf ignores unused trailing arguments. The
// 160-byte buffer holds the fixed words plus four ints.
std::string line_of(uint64_t frame, const char* fmt, int a = 0, int b = 0, int c = 0, int d = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
  return std::to_string(frame) + " " + buf + "\n";
}

}  // namespace

bool parse_event_file(std::string_view text, EventScript& out, std::string& error) {
  // out is reset first, so after a failure it holds only the lines before the bad one.
  out = EventScript{};
  // line_no counts blank and comment lines too, so errors name the real line of the file.
  // last_frame starting at 1 matches the rule that frames start at 1.
  uint64_t last_frame = 1, line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    const Words w = split(line);
    // split never yields an empty word, so w.w[0][0] exists. A line whose first word starts with
    // '#' is a comment, even when it is indented.
    if (w.n == 0 || w.w[0][0] == '#') continue;
    auto fail = [&](const char* why) {
      error = "line " + std::to_string(line_no) + ": " + why;
      return false;
    };
    int64_t frame = 0;
    if (w.too_many) return fail("too many words");
    if (!number(w.w[0], 1, INT64_MAX, frame))
      return fail("a line starts with its frame number (1 and up)");
    // Equal frame numbers are allowed, so several events can share a frame. Hash lines and event
    // lines share one frame order.
    if (static_cast<uint64_t>(frame) < last_frame) return fail("frame numbers go back");
    if (w.n < 2) return fail("no event after the frame number");
    last_frame = static_cast<uint64_t>(frame);
    if (w.w[1] == "hash") {
      FrameHashes h;
      h.frame = last_frame;
      // A hash line is exactly: frame, "hash", picture hash, variables hash.
      if (w.n != 4 || !hex32(w.w[2], h.picture) || !hex32(w.w[3], h.vars))
        return fail("a hash line has two hexadecimal hashes");
      out.hashes.push_back(h);
      continue;
    }
    RecordedEvent r;
    r.frame = last_frame;
    const char* why = nullptr;
    // parse_event sets why on every false path.
    if (!parse_event(w, r.event, why)) return fail(why);
    out.events.push_back(r);
  }
  return true;
}

std::string format_event_line(uint64_t frame, const Event& e) {
  switch (e.type) {
    case EventType::KeyDown:
    case EventType::KeyUp: {
      const int vk = virtual_key_of_scancode(e.code);
      // A scancode with no virtual key has no name, so the event is not recorded.
      if (!vk) return {};
      const char* dir = e.type == EventType::KeyDown ? "down" : "up";
      return std::to_string(frame) + " key " + dir + " " + key_name(vk) + "\n";
    }
    case EventType::MouseMove:
      return line_of(frame, "move %d %d %d", e.window, e.x, e.y);
    case EventType::MouseDown:
    case EventType::MouseUp: {
      const char* name = button_name(e.code);
      if (!name) return {};
      // Built by concatenation because the button name is text rather than an int.
      return std::to_string(frame) +
             (e.type == EventType::MouseDown ? " button down " : " button up ") +
             std::to_string(e.window) + " " + name + " " + std::to_string(e.x) + " " +
             std::to_string(e.y) + "\n";
    }
    case EventType::Wheel:
      return line_of(frame, "wheel %d %d", e.window, e.code);
    case EventType::TouchDown:
      return line_of(frame, "touch down %d %d %d %d", e.window, e.code, e.x, e.y);
    case EventType::TouchMove:
      return line_of(frame, "touch move %d %d %d %d", e.window, e.code, e.x, e.y);
    case EventType::TouchUp:
      return line_of(frame, "touch up %d %d %d %d", e.window, e.code, e.x, e.y);
    case EventType::PadAdded:
      return line_of(frame, "pad add %d", e.code);
    case EventType::PadRemoved:
      return line_of(frame, "pad remove %d", e.code);
    case EventType::PadAxis:
      return line_of(frame, "pad axis %d %d %d", e.code, e.x, e.y);
    case EventType::PadButton:
      // Any nonzero e.y is written as down.
      return e.y ? line_of(frame, "pad button %d %d down", e.code, e.x)
                 : line_of(frame, "pad button %d %d up", e.code, e.x);
    case EventType::FocusGained:
      return line_of(frame, "focus in %d", e.window);
    case EventType::FocusLost:
      return line_of(frame, "focus out %d", e.window);
    case EventType::PointerLeave:
      return line_of(frame, "leave %d", e.window);
    case EventType::Close:
      return line_of(frame, "close %d", e.window);
    case EventType::Quit:
      return std::to_string(frame) + " quit\n";
    default:
      return {};
  }
}

std::string format_hash_line(const FrameHashes& h) {
  char buf[64];
  // %08x always writes eight digits, matching hex32's limit so the line reads back; picture 0x1a2b
  // is written as 00001a2b.
  std::snprintf(buf, sizeof buf, " hash %08x %08x\n", h.picture, h.vars);
  return std::to_string(h.frame) + buf;
}

}  // namespace zv
