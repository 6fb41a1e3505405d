// The variable table: numbered variables of three value types with up to 8 dimensions. Numbers
// below 1000 are system variables (their values are computed by the system-variable code through
// the hooks below); 1000 and up are user variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory.h"

namespace zv {

inline constexpr int64_t kMaxElements = 4000000;
inline constexpr int kMaxDimensions = 8;
inline constexpr int kFirstUserVar = 1000;
inline constexpr size_t kMaxTextBytes = 4095;  // texts the evaluator handles, without terminator

enum VarTypeCode : uint8_t { kVarUndefined = 0, kVarInt = 1, kVarReal = 2, kVarText = 3 };

// Storage of number arrays. New storage is zeroed memory whose large blocks are fresh pages
// (platform::sparse_alloc), and an element made without a value is left as it came: a game's
// big arrays, defined at start-up and mostly unused, cost no page until written. Elements made
// with a value (resize(n, 0), assign, copies) are written as usual.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* p = platform::sparse_alloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { platform::sparse_free(p, n * sizeof(T)); }
  // Only a fresh vector's resize(n) makes elements without a value, and its memory is zero.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  bool operator==(const ZeroedAllocator&) const { return true; }
};
template <class T>
using NumberArray = std::vector<T, ZeroedAllocator<T>>;

// Storage of text arrays. An array whose elements all start empty holds no strings until one is
// changed: reading an element of it gives the empty text, and only a write (or any access that
// could write) makes every string. The system's big text arrays, defined at start-up and mostly
// never written, then cost neither pages nor time.
class TextArray {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;
    const_iterator() = default;
    const_iterator(const TextArray* a, size_t k) : a_(a), k_(k) {}
    reference operator*() const { return (*a_)[k_]; }
    pointer operator->() const { return &(*a_)[k_]; }
    const_iterator& operator++() {
      ++k_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++k_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return k_ == o.k_; }

   private:
    const TextArray* a_ = nullptr;
    size_t k_ = 0;
  };

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Whether the strings exist (tests; memory accounting).
  bool materialised() const { return count_ == 0 || !strings_.empty(); }

  const std::string& operator[](size_t k) const {
    return strings_.empty() ? empty_text() : strings_[k];
  }
  std::string& operator[](size_t k) { return held()[k]; }
  std::string* data() { return held().data(); }
  // The strings in one block, for readers that need it (saves): made if they did not exist.
  const std::string* data() const { return held().data(); }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }
  std::string* begin() { return data(); }
  std::string* end() { return data() + count_; }

  // n copies of value; empty copies take no storage.
  void assign(size_t n, std::string_view value) {
    if (value.empty()) {
      std::vector<std::string>().swap(strings_);
    } else {
      strings_.assign(n, std::string(value));
    }
    count_ = n;
  }
  // New elements are empty; an array without strings stays without.
  void resize(size_t n) {
    if (!strings_.empty()) strings_.resize(n);
    count_ = n;
  }

 private:
  static const std::string& empty_text() {
    static const std::string kEmpty;
    return kEmpty;
  }
  std::vector<std::string>& held() const {
    if (strings_.size() != count_) strings_.resize(count_);
    return strings_;
  }
  // Empty, or count_ strings.
  mutable std::vector<std::string> strings_;
  size_t count_ = 0;
};

struct Variable {
  uint8_t var_class = 0;
  uint8_t type = kVarUndefined;
  uint8_t dim_count = 0;
  uint32_t dims[kMaxDimensions] = {};
  int64_t element_count = 0;
  NumberArray<int64_t> ints;
  NumberArray<double> reals;
  TextArray texts;  // a buffer only grows: std::string keeps its capacity
};

// Creates the table for highest variable number V: max(1000, min(V, 65535) + 1) entries, all
// undefined.
void reset_variables(uint32_t highest);
size_t variable_table_size();
// The entry for number v, or nullptr when v is outside the table.
Variable* variable(int64_t v);
// The entry when it is defined.
Variable* defined_variable(int64_t v);

// The table as the interpreter's fast paths read it: empty until the table first exists, moved
// whenever it is recreated. generation changes with every move, so that a pointer to an entry
// kept beside it stays good while the generation it was taken in is current.
namespace variable_view {
extern Variable* data;
extern size_t count;
extern uint32_t generation;
}  // namespace variable_view
[[gnu::always_inline]] inline Variable* defined_variable_fast(int64_t v) {
  if (static_cast<uint64_t>(v) >= variable_view::count) return nullptr;
  Variable* var = variable_view::data + v;
  return var->type != kVarUndefined ? var : nullptr;
}

// Element count of a definition, multiplied step by step: -1 after reporting 101110 (no
// element, or more than 8 dimensions) or 101100 (more than 4,000,000 elements).
int64_t checked_element_count(const int64_t* dims, int count);

// Initial value of a definition; the member of the definition's type is used.
struct InitialValue {
  int64_t i = 0;
  double r = 0.0;
  std::string_view t;
};
// (Re)defines v: on failure (reported) the old contents stay. Returns true on success.
bool define_variable(int64_t v, uint8_t type, const int64_t* dims, int dim_count,
                     const InitialValue& init, uint8_t var_class = 0);

// Element access; an element index outside the variable reads 0, 0.0 or the empty text.
int64_t int_at(int64_t v, int64_t k);
double real_at(int64_t v, int64_t k);
// The text element; for a text system variable the current system value is stored first.
std::string_view text_at(int64_t v, int64_t k);

// Writes; true on success. A bad element index fails silently; a value of the wrong type is
// error 101140 (reported).
bool store_int(int64_t v, int64_t k, int64_t value);
bool store_text(int64_t v, int64_t k, std::string_view text);
bool set_real(int64_t v, int64_t k, double value);

// System variables, computed on read. The system-variable code installs these; unset hooks read
// 0, 0.0 or the empty text and make every id read-only.
struct SystemVariableHooks {
  int64_t (*read_int)(int id, int64_t element) = nullptr;
  double (*read_real)(int id, int64_t element) = nullptr;
  // Writes the value (at most cap - 1 bytes, zero-terminated) and returns its length.
  size_t (*read_text)(int id, int64_t element, char* out, size_t cap) = nullptr;
  // LET on id with operator op; return false when the id cannot be written.
  bool (*write_int)(int id, int64_t element, int op, int64_t value) = nullptr;
  bool (*write_real)(int id, int64_t element, int op, double value) = nullptr;
  bool (*write_text)(int id, int64_t element, int op, std::string_view value) = nullptr;
};
SystemVariableHooks& system_variable_hooks();

}  // namespace zv
