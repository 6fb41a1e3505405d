// Every compiled-file reader and printer of zvdump on arbitrary bytes: no crash, no over-read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zvdump/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"zvc.zbn", "zvt.zbn", "zvt_list.zbn", "zvt00000.zbn",
                                       "zvl.zbn", "zvv.zbn", "zve.zbn",      "zvcfg.zbn"};
  std::vector<uint8_t> bytes(data, data + size);
  zv::dump::Context ctx;
  ctx.key = zv::cf::script_key("123456789");
  for (const char* name : kNames) {
    std::string out;
    zv::dump::dump_file(name, bytes, ctx, out);
  }
  std::string expr = zv::dump::expression_text(data, size);
  return 0;
}
