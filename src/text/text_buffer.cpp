/*
 * Keeps one global TextRecord with message text and a parallel class buffer holding one byte per
 * character: '1' or '2' for a single- or double-byte CP932 character, and 'E' for a block end. The
 * append functions check room in both buffers before writing, so a refused call changes nothing.
 * end_text_block marks a clear as pending, and clear_text_if_pending carries it out once. The set
 * functions overwrite one buffer from script.
 */
#include "text/text_buffer.h"

#include <cstring>

#include "common/cp932.h"
#include "core/error_codes.h"

namespace zv {
namespace {

TextRecord g_record;

// Room for n more bytes and their terminator, as the text commands count it.
bool text_room(int32_t used, size_t n, int32_t limit) {
  // The first test keeps a huge n from wrapping in the int32 cast. With limit 8191 and used 8000,
  // n = 190 fits (8190 < 8191), but n = 191 does not, which leaves room for the terminator.
  return n < static_cast<size_t>(limit) && used + static_cast<int32_t>(n) < limit;
}

size_t up_to_zero(std::string_view s) {
  size_t n = s.find('\0');
  return n == std::string_view::npos ? s.size() : n;
}

// The number of characters: each becomes one class byte.
size_t class_bytes(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); i += cp932_char_len(s, i)) ++count;
  return count;
}

void put_class(char c) {
  TextRecord& r = g_record;
  // Nothing is checked here: callers must already have made sure that class_count + 1 is still
  // inside classes.
  r.classes[r.class_count++] = c;
  r.classes[r.class_count] = '\0';
}

}  // namespace

TextRecord& text_record() {
  return g_record;
}

void reset_text_record() {
  g_record.font = TextFont{};
  // Clears at once but leaves clear_pending set, so the next clear_text_if_pending clears again.
  g_record.clear_pending = 1;
  clear_text_now();
}

int append_text_literal(std::string_view bytes) {
  bytes = bytes.substr(0, up_to_zero(bytes));
  TextRecord& r = g_record;
  // The class buffer is checked too: it can run ahead of the text through block ends.
  if (!text_room(r.text_length, bytes.size(), kTextBufferBytes - 1) ||
      !text_room(r.class_count, class_bytes(bytes), kTextBufferBytes - 1))
    return kErrTextBuffer;
  std::memcpy(r.text + r.text_length, bytes.data(), bytes.size());
  r.text_length += static_cast<int32_t>(bytes.size());
  r.text[r.text_length] = '\0';
  for (size_t i = 0; i < bytes.size();) {
    size_t n = cp932_char_len(bytes, i);
    put_class(n == 2 ? '2' : '1');
    i += n;
  }
  return 0;
}

int append_text_value(std::string_view value) {
  value = value.substr(0, up_to_zero(value));
  TextRecord& r = g_record;
  if (!text_room(r.text_length, value.size(), kTextBufferBytes - 2) ||
      !text_room(r.class_count, class_bytes(value), kTextBufferBytes - 2))
    return kErrTextBuffer;
  // This runs after the room checks, so a long value that also overflows reports kErrTextBuffer.
  if (value.size() > static_cast<size_t>(kMaxTextValue)) return kErrTextValueLength;
  for (size_t i = 0; i < value.size();) {
    size_t n = cp932_char_len(value, i);
    if (n == 2) {
      r.text[r.text_length++] = value[i];
      r.text[r.text_length++] = value[i + 1];
      put_class('2');
    } else {
      auto c = static_cast<uint8_t>(value[i]);
      // Control bytes, DEL and single bytes above 126 become spaces, and their class is still '1'.
      r.text[r.text_length++] = (c < 32 || c > 126) ? ' ' : static_cast<char>(c);
      put_class('1');
    }
    i += n;
  }
  r.text[r.text_length] = '\0';
  return 0;
}

int end_text_block() {
  TextRecord& r = g_record;
  // put_class writes at class_count and puts the terminator after it, so class_count + 1 must stay
  // below the buffer size.
  if (r.class_count + 1 >= kTextBufferBytes) return kErrTextBuffer;
  put_class('E');
  r.clear_pending = 1;
  return 0;
}

void clear_text_if_pending() {
  if (!g_record.clear_pending) return;
  g_record.clear_pending = 0;
  clear_text_now();
}

void clear_text_now() {
  std::memset(g_record.text, 0, sizeof g_record.text);
  std::memset(g_record.classes, 0, sizeof g_record.classes);
  g_record.text_length = 0;
  g_record.class_count = 0;
}

void set_text_buffer(std::string_view text) {
  // Cuts at the first zero byte, then at 8191 bytes at most, then by cp932_cut_length; the class
  // buffer is left as it is.
  size_t n = cp932_cut_length(text, std::min(up_to_zero(text), size_t{kTextBufferBytes - 1}));
  std::memset(g_record.text, 0, sizeof g_record.text);
  std::memcpy(g_record.text, text.data(), n);
  g_record.text_length = static_cast<int32_t>(n);
}

void set_class_buffer(std::string_view classes) {
  size_t n = std::min(up_to_zero(classes), size_t{kTextBufferBytes - 1});
  std::memset(g_record.classes, 0, sizeof g_record.classes);
  std::memcpy(g_record.classes, classes.data(), n);
  g_record.class_count = static_cast<int32_t>(n);
}

}  // namespace zv
