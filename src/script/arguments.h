// The argument decoder every handler calls first, its slots, and the helpers with which handlers
// read arguments and write results into variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "script/variables.h"

namespace zv {

struct PreparedArg;

inline constexpr int kMaxArgumentIds = 100;  // ids 100 and above cannot be addressed

struct ArgSlot {
  uint8_t id = 0;
  uint8_t selector = 0;
  uint8_t op = 0;
  uint32_t length = 0;
  uint32_t offset = 0;
  int64_t int_value = 0;
  std::unique_ptr<char[]> text_value;  // 4096 bytes, allocated on the slot's first text
  size_t text_length = 0;
  const uint8_t* raw_expression = nullptr;  // kind 2: the expression bytes in section C
  // The variable the argument's expression ended with (-1: none).
  int64_t target_var = -1;
  int64_t target_index = 0;
  uint8_t target_flag = 0;  // reference kind
  bool target_whole = false;
  int target_indirect = 0;
  // The record's prepared form when the decoder used it (nullptr otherwise).
  const PreparedArg* prepared = nullptr;
};

enum DecodeOption : unsigned {
  kDecodePlain = 0,
  kDecodeTextSelector3 = 1,  // text arguments always through the integer text entry
  kDecodeDeclareFirst = 2,   // argument 0 is evaluated in the declaring state (definitions)
};

// Decodes the current instruction's arguments for command `code`. Returns true on failure
// (already reported).
bool decode_arguments(int code, unsigned options = kDecodePlain);

bool is_given(int id);
int64_t arg_int(int id);
std::string_view arg_text(int id);
// The expression bytes and length of a kind-2 argument (nullptr when absent).
const uint8_t* arg_raw(int id, size_t* length = nullptr);
// The expression bytes of a slot, checked against section C (nullptr after reporting 900030).
const uint8_t* slot_expression(const ArgSlot& slot);
// Re-evaluates a given argument as a real through the entry its selector names, or always with
// real arithmetic (for storing into a real variable). 0.0 when absent.
double arg_real(int id);
double arg_real_for_store(int id);

// The slot of a given argument, or nullptr.
const ArgSlot* arg_slot(int id);
int decoded_slot_count();
// Dimension sizes recorded for argument 0 with kDecodeDeclareFirst.
struct DeclaredDims;
const DeclaredDims& decoded_declaration();

// Window 0's size for the range checks 26 and 27 (the display sets it).
void set_range_screen_size(int width, int height);

}  // namespace zv
