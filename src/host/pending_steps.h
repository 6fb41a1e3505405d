// Start-up, frame and shutdown steps whose owners have not landed yet. Each stand-in keeps the
// success/failure contract of the real step; the owner declares the real function in its own
// header and deletes the stand-in here when it lands.
#pragma once

namespace zv {

// --- One frame --------------------------------------------------------------------------------

void run_requested_popup_menu();  // a popup menu a script asked for

// --- Shutdown ---------------------------------------------------------------------------------

void stop_movies();
void destroy_menus();
void restore_display_mode();
void release_fonts_and_caches();  // cursor, fonts, cached resources, movie window

}  // namespace zv
