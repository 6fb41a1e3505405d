// Start tables built once per process. The random generators are seeded from the clock; under
// the headless backend the clock is virtual, so a headless run draws the same numbers every time.
#include <cstdlib>
#include <ctime>

#include "host/pending_steps.h"
#include "platform/platform.h"
#include "script/math.h"

namespace zv {

int build_start_tables() {
  seed_math_random(platform::ticks());
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  return 0;
}

}  // namespace zv
