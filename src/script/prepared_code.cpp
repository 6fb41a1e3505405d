/*
 * Builds the PreparedCode of one instruction file in three passes: each argument record is decoded
 * with its command's definition and its expression translated where possible; the pointers into
 * ops and exprs are fixed once those vectors stop growing; then each instruction gets its quick
 * form and the fused blocks are found.
 */
#include "script/prepared_code.h"

#include "common/byte_reader.h"
#include "script/command_table.h"

namespace zv {

void prepare_code(const InstructionData& d, PreparedCode& out) {
  // Resetting first drops every pointer into the previous build.
  out = PreparedCode{};
  // One entry per whole record; bytes short of a full record at the end are not decoded.
  out.args.resize(d.section_b.size() / cf::kArgRecordSize);
  // Indexes rather than pointers, because exprs reallocates while it grows.
  std::vector<int32_t> expr_of(out.args.size(), -1);
  for (int32_t ip = 0; ip < d.count; ++ip) {
    const size_t first = d.arg_pos[static_cast<size_t>(ip)] / cf::kArgRecordSize;
    for (size_t n = 0; n < d.arg_counts[static_cast<size_t>(ip)]; ++n) {
      const uint8_t* rec = d.section_b.data() + (first + n) * cf::kArgRecordSize;
      PreparedArg& a = out.args[first + n];
      a.id = rec[0];
      a.selector = rec[2];
      a.op = rec[3];
      a.length = load_u32(rec + 4);
      a.offset = load_u32(rec + 8);
      if (const ArgDefinition* def = argument_definition(d.codes[static_cast<size_t>(ip)], a.id)) {
        a.has_definition = true;
        a.kind = def->kind;
        a.check = def->check;
      }
      // The 64-bit sum cannot wrap, so an offset near the 32-bit limit cannot pass; such records
      // keep expr and fast null.
      a.in_c = uint64_t{a.offset} + a.length <= d.section_c.size();
      if (!a.in_c) continue;
      a.expr = d.section_c.data() + a.offset;
      FastExpr e;
      if (compile_fast_expr(a.expr, a.length, out.ops, e)) {
        expr_of[first + n] = static_cast<int32_t>(out.exprs.size());
        out.exprs.push_back(e);
      }
    }
  }
  // e.first indexes ops, resolved only now that ops is complete.
  for (FastExpr& e : out.exprs) e.ops = out.ops.data() + e.first;
  for (size_t k = 0; k < out.args.size(); ++k)
    if (expr_of[k] >= 0) out.args[k].fast = &out.exprs[static_cast<size_t>(expr_of[k])];
  // The extra entry past the last instruction keeps its default kind, ending any run of quick
  // forms.
  out.quick.resize(static_cast<size_t>(d.count) + 1);
  for (int32_t ip = 0; ip < d.count; ++ip) {
    QuickInstr& q = out.quick[static_cast<size_t>(ip)];
    q = prepare_quick(d.codes[static_cast<size_t>(ip)], prepared_args(d, out, ip),
                      d.arg_counts[static_cast<size_t>(ip)],
                      d.param_words[static_cast<size_t>(ip)]);
    q.code = d.codes[static_cast<size_t>(ip)];
    q.self = ip;
  }
  prepare_fused_blocks(d, out);
  // Set last, once every vector is built.
  out.ready = true;
}

}  // namespace zv
