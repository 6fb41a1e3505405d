// IMAGE_PROCESS operations of this family bind their selectors here.
#include "commands/image_process.h"

namespace zv {

void register_image_ops_geometry() {}

}  // namespace zv
