// Start-up, frame and shutdown steps whose owners have not landed yet. Each stand-in keeps the
// success/failure contract of the real step; the owner declares the real function in its own
// header and deletes the stand-in here when it lands.
#pragma once

namespace zv {

// --- Start-up ---------------------------------------------------------------------------------

int prepare_timing_and_joysticks();  // timing state and joysticks; 0 ok
int start_sound_system();            // sound queue and sound thread; 0 ok
void reset_script_timers();          // timer base ticks

// --- One frame --------------------------------------------------------------------------------

void sample_input();              // keyboard and mouse state between frames
void update_input_state();        // the input snapshot of the frame
bool run_frame_pacer();           // waits for the frame time; true: skip the next drawing
void run_requested_popup_menu();  // a popup menu a script asked for

// --- Shutdown ---------------------------------------------------------------------------------

void release_renderer();
void stop_movies();
void destroy_menus();
void restore_display_mode();
void release_fonts_and_caches();  // cursor, fonts, cached resources, movie window

}  // namespace zv
