#include "host/entry.h"

#include <cstdio>

#include "host/command_line.h"

namespace zv {

int host_main(int argc, const char* const* argv, const platform::Backend* desktop) {
  HostOptions options;
  ParseResult parsed = parse_command_line(argc, argv, options);
  if (parsed.outcome == ParseOutcome::ExitOk) {
    std::fputs(parsed.message.c_str(), stdout);
    return kExitNormal;
  }
  if (parsed.outcome == ParseOutcome::ExitBad) {
    std::fputs(parsed.message.c_str(), stderr);
    return kExitBad;
  }
  return kExitNormal;
}

}  // namespace zv
