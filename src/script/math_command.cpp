// The MATH and PROJECT_POINT handlers.
#include <cmath>

#include "common/hash.h"
#include "common/wrap.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "script/arguments.h"
#include "script/evaluator.h"
#include "script/math.h"
#include "script/variables.h"

namespace zv {
namespace {

// Command codes handed to decode_arguments for these two commands.
constexpr int kCodeMath = 60;
constexpr int kCodeProject = 61;

// Operand x or y (ids 1 and 2, passed unevaluated) as an integer through its own selector.
int64_t operand_int(int id) {
  const ArgSlot* s = arg_slot(id);
  if (!s) return 0;
  const uint8_t* expr = slot_expression(*s);
  // A missing slot or an expression outside the file gives 0.
  return expr ? eval_int(s->selector, expr, s->length) : 0;
}

using RealFn = double (*)(double);

struct RealFunction {
  int id;
  RealFn fn;
};

// One-argument real functions, tried before the switch; ids 12, 15, 19, 20, 21 and 22 need other
// operands or integer results.
const RealFunction kRealFunctions[] = {
    {4, [](double x) { return std::sin(x); }},    {7, [](double x) { return std::cos(x); }},
    {10, [](double x) { return std::tan(x); }},   {5, [](double x) { return std::acos(x); }},
    {8, [](double x) { return std::asin(x); }},   {6, [](double x) { return std::sinh(x); }},
    {9, [](double x) { return std::cosh(x); }},   {13, [](double x) { return std::tanh(x); }},
    {11, [](double x) { return std::atan(x); }},  {14, [](double x) { return std::sqrt(x); }},
    {16, [](double x) { return std::exp(x); }},   {17, [](double x) { return std::log(x); }},
    {18, [](double x) { return std::log10(x); }},
};

// The function the first present id chooses (ids 4 to 22), 0 when none is given.
int chosen_function() {
  // Ids are tried in ascending order, so when several are given the lowest wins: with 7 and 14
  // both given, cos runs.
  for (int id = 4; id <= 22; ++id) {
    if (is_given(id)) return id;
  }
  return 0;
}

}  // namespace

int8_t cmd_math() {
  // A decoding failure ends the command with -1 before anything is stored.
  if (decode_arguments(kCodeMath)) return -1;
  const ArgSlot* target = arg_slot(0);
  int fn = chosen_function();
  // Without a target variable or a chosen function nothing is stored, yet the command still
  // returns 0.
  if (!target || target->target_var < 0 || fn == 0) return 0;
  int64_t var = target->target_var, index = target->target_index;
  for (const RealFunction& f : kRealFunctions) {
    if (f.id == fn) {
      set_real(var, index, f.fn(arg_real(1)));
      return 0;
    }
  }
  switch (fn) {
    case 12:
      set_real(var, index, std::atan2(arg_real(1), arg_real(2)));
      break;
    case 19:
      set_real(var, index, std::pow(arg_real(1), arg_real(2)));
      break;
    case 15: {
      const ArgSlot* x = arg_slot(1);
      // When x's selector is 2 the absolute value is taken as a real; any other selector evaluates
      // x as an integer and stores wrap_abs of it.
      if (x && x->selector == 2) {
        set_real(var, index, std::fabs(arg_real(1)));
      } else {
        store_int(var, index, wrap_abs(operand_int(1)));
      }
      break;
    }
    case 20: {
      // Both bounds are evaluated as integers through their own selectors; their order does not
      // matter, so x 5 and y 1 give a value from 1 to 5.
      int64_t x = operand_int(1), y = operand_int(2);
      store_int(var, index, random_in_range(math_random_generator(), x, y));
      break;
    }
    case 21:
      // Without operand 3 the CRC of an empty view is stored.
      store_int(var, index, crc32(is_given(3) ? arg_text(3) : std::string_view()));
      break;
    case 22:
      // Without operand 3 the formula reads an empty text, which parses to 0.
      store_int(var, index, integer_formula(is_given(3) ? arg_text(3) : ""));
      break;
  }
  return 0;
}

int8_t cmd_project_point() {
  if (decode_arguments(kCodeProject)) return -1;
  const ArgSlot* sa = arg_slot(0);
  const ArgSlot* sb = arg_slot(1);
  if (!sa || !sb || sa->target_var < 0 || sb->target_var < 0) return 0;
  // Either lookup may give null, which the type check below turns into the text-target error.
  const Variable* va = variable(sa->target_var);
  const Variable* vb = variable(sb->target_var);
  // A names integer storage and B real storage; anything else cannot be read as such.
  if (!va || !vb || va->type != kVarInt || vb->type != kVarReal) {
    // The error is reported first, then -1 ends the command.
    report(kErrTextTarget, true);
    return -1;
  }
  std::array<double, 8> a{};
  std::array<double, 31> b{};
  // Only elements 1, 2 and 4 to 7 of A are read; a[0] and a[3] stay 0.
  for (int k : {1, 2, 4, 5, 6, 7}) a[k] = static_cast<double>(int_at(sa->target_var, k));
  for (int k = 3; k <= 30; ++k) b[k] = real_at(sb->target_var, k);
  ProjectResult r = project_point_values(a, b);
  const double out[4] = {r.x, r.y, r.u, r.v};
  for (int i = 0; i < 4; ++i) {
    // Results go only to elements B has: with an element count of 33, only B[31] and B[32] are
    // written.
    if (31 + i < vb->element_count) set_real(sb->target_var, 31 + i, out[i]);
  }
  return 0;
}

}  // namespace zv
