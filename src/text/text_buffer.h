// The message text of a script: literal pieces and printed values collect in one text buffer,
// with a parallel class buffer ("1" single-byte character, "2" double-byte, "E" end of a block),
// until the thread that wrote them runs again. Other threads read both in between.
#pragma once

#include <cstdint>
#include <string_view>

namespace zv {

inline constexpr int32_t kTextBufferBytes = 8192;
inline constexpr int32_t kMaxTextValue = 1024;

// Font attributes as message text sees them: slot 0's, written whenever slot 0 is set.
struct TextFont {
  int32_t size = 20;
  int32_t height = 20;
  int64_t colour1 = 0xFFFFFF;
  int64_t colour2 = -1;
  uint8_t gradient = 1;
  uint8_t orientation = 0;
  uint8_t bold = 0;
  uint8_t blend = 0;
  uint8_t antialias = 1;
};

struct TextRecord {
  TextFont font;
  uint8_t clear_pending = 1;
  char text[kTextBufferBytes] = {};
  char classes[kTextBufferBytes] = {};
  int32_t text_length = 0;
  int32_t class_count = 0;
};

TextRecord& text_record();
void reset_text_record();

// Each returns 0 or the error code to report; on an error nothing changes.
// Literal bytes (up to a zero byte), kept as they are.
int append_text_literal(std::string_view bytes);
// A printed value: double-byte characters kept, other bytes outside 32..126 become spaces.
int append_text_value(std::string_view value);
// The end of a block: "E" in the class buffer, clearing requested.
int end_text_block();

// The scheduler's clearing before a thread that ended a block runs again.
void clear_text_if_pending();
// Empties both buffers at once.
void clear_text_now();

// Script writes to the buffers (system variables): the length or count follows the new text.
void set_text_buffer(std::string_view text);
void set_class_buffer(std::string_view classes);

}  // namespace zv
