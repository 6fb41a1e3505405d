#include "graphics/layers/layer_jobs.h"

#include "graphics/layers/compose.h"

namespace zv {

void register_compose_jobs() {}

void blit_rows(int code, const DrawRows& job, int rows) {
  (void)code;
  draw_rows(job, 0, rows);
}

}  // namespace zv
