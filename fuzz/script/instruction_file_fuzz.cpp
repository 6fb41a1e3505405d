// Instruction-file loader (and the other compiled-file readers on the same bytes): a file that
// reads must have every argument record inside section B, and every expression it names is run
// through the evaluator only when it lies inside section C.
#include <cstddef>
#include <cstdint>

#include "common/byte_reader.h"
#include "core/errors.h"
#include "script/compiled_files.h"
#include "script/evaluator.h"
#include "script/script_system.h"
#include "script/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zv;
  static bool once = [] {
    set_error_presenter([](int, const std::string&) {});
    reset_variables(2000);
    return true;
  }();
  (void)once;
  InstructionData d;
  if (read_instruction_file(data, size, cf::script_key("fuzz"), d)) {
    set_load_time(true);
    char text[kTextBufferSize];
    for (int32_t k = 0; k < d.count && k < 64; ++k) {
      for (int a = 0; a < d.arg_counts[k]; ++a) {
        const uint8_t* rec = d.section_b.data() + d.arg_pos[k] + 12 * a;
        uint64_t len = load_u32(rec + 4), off = load_u32(rec + 8);
        if (off + len > d.section_c.size()) continue;
        eval_text_i(d.section_c.data() + off, static_cast<size_t>(len), text);
      }
    }
    set_load_time(false);
  }
  CommandTable t;
  read_command_table(data, size, t);
  ScriptList list;
  read_script_list(data, size, list);
  std::vector<VariableRecord> vars;
  read_variable_file(data, size, vars);
  load_error_texts(data, size);
  reset_error_state();
  return 0;
}
