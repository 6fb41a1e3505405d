// Stand-ins for steps of other subsystems, each with the success/failure contract of the real
// one (see pending_steps.h). The comment on each names what replaces it; the owner deletes the
// stand-in when the real function lands.
#include "host/pending_steps.h"

#include "movie/theora_player.h"
#include "text/glyphs.h"

namespace zv {

// Replaced by the menu commands (input).
void run_requested_popup_menu() {}
// Replaced by the menus, display modes and caches; the fonts are released here until the cursor
// and cache owners land. The movie in a layer stops here; the windowed player joins it when it
// lands.
void stop_movies() {
  theora_stop();
}
void destroy_menus() {}
void restore_display_mode() {}
void release_fonts_and_caches() {
  release_fonts();
}

}  // namespace zv
