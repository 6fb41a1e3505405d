// Builds expression byte code (operator records) for tests of the evaluator and the commands.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zv::test {

// Each record is a one-byte code, a 16-bit operand length with its low byte first, then the
// operand bytes.
class Expr {
 public:
  // Every builder returns *this, so calls chain in evaluation order, with operands before their
  // operator.
  Expr& rec(uint8_t code, std::string_view operand = {}) {
    b_.push_back(code);
    b_.push_back(static_cast<uint8_t>(operand.size()));
    b_.push_back(static_cast<uint8_t>(operand.size() >> 8));
    b_.insert(b_.end(), operand.begin(), operand.end());
    return *this;
  }
  Expr& op(char c) { return rec(static_cast<uint8_t>(c)); }
  // Literal codes: 'B' takes one byte, 'I' four, 'L' eight, and 'F' the eight bytes of a double's
  // bit pattern, all least significant byte first.
  Expr& i8(int8_t v) { return rec('B', std::string(1, static_cast<char>(v))); }
  Expr& i64(int64_t v) { return rec('L', le(static_cast<uint64_t>(v), 8)); }
  Expr& i32(int32_t v) { return rec('I', le(static_cast<uint32_t>(v), 4)); }
  Expr& real(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return rec('F', le(bits, 8));
  }
  // A text literal with the given delimiter; the body is written as it stands (escapes included).
  Expr& text(std::string_view body, char delim = '"') {
    std::string s(1, delim);
    s += body;
    s += delim;
    return rec('M', s);
  }
  // Variable records carry a kind byte and then the 16-bit id. 'H' reads the variable, 'V' opens
  // an index list that ')' closes, and 'v' names the whole variable.
  Expr& var(uint16_t v, char kind = 0) { return rec('H', ref(v, kind)); }
  Expr& open(uint16_t v, char kind = 0) { return rec('V', ref(v, kind)); }
  Expr& close() { return op(')'); }
  Expr& whole(uint16_t v, char kind = 0) { return rec('v', ref(v, kind)); }
  // a[i][j]... with integer literal indices
  Expr& elem(uint16_t v, std::initializer_list<int64_t> idx, char kind = 0) {
    open(v, kind);
    // A ',' follows every index, so a[1][2] becomes V, L 1, ',', L 2, ',', ')'.
    for (int64_t i : idx) i64(i).op(',');
    return close();
  }
  const std::vector<uint8_t>& bytes() const { return b_; }
  const uint8_t* data() const { return b_.data(); }
  size_t size() const { return b_.size(); }

 private:
  // Returns the low n bytes of v, least significant first.
  static std::string le(uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
  }
  static std::string ref(uint16_t v, char kind) {
    std::string s(1, kind);
    s += le(v, 2);
    return s;
  }
  std::vector<uint8_t> b_;
};

}  // namespace zv::test
