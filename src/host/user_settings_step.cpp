// The user settings at start-up: storage reads the two files from the game folder and derives the
// save folder; the settings the engine has are handed to their owners here, before anything that
// depends on them starts.
#include "core/engine_state.h"
#include "display/geometry.h"
#include "display/present.h"
#include "graphics/pixels/kernels.h"
#include "host/host_internal.h"
#include "platform/platform.h"
#include "storage/user_settings.h"

namespace zv {

int read_user_settings() {
  EngineState& e = engine();
  read_user_settings_files(e.game_folder, e.title_id, platform::data_home(),
                           platform::documents_dir());
  const EngineChoices c = engine_choices(user_settings());
  if (c.single_core) e.multicore = false;
  DisplayGeometry& g = display_geometry();
  g.multi_core = e.multicore;
  if (c.scale_mode >= 0) g.mode = scale_mode_from_setting(c.scale_mode);
  if (c.filter >= 0) g.filter = static_cast<uint8_t>(c.filter);
  return 0;
}

int choose_pixel_routines_step() {
  const EngineChoices c = engine_choices(user_settings());
  select_row_ops(c.allow_level2 != 0, c.allow_level3 != 0);
  return 0;
}

}  // namespace zv
