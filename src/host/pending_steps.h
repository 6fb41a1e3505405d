// Start-up, frame and shutdown steps that belong to other subsystems. Each is called by the host
// at its place in the sequence. Until its owner provides the real function (with exactly this
// signature, declared in the owner's header), pending_steps.cpp holds a stand-in with the same
// success/failure contract; the owner deletes the stand-in when the real one lands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zv {

// --- Start-up (numbers are the places in the initialisation sequence) -----------------------

int read_user_settings();     // 2: user settings and save-folder files; 0 ok (absence is ok)
int choose_pixel_routines();  // 3: processor-specific pixel kernels; 0 ok
int build_pack_tables();      // 5: byte permutation table and script key; 0 ok
int survey_packs();           // 8: pack survey; 0 ok, non-zero after its report
int build_start_tables();     // 11: random seeds, path characters, blend tables, evaluator
                              //     bindings, error switches, text record, fonts; 0 ok
int start_loader_threads();   // 13: decode, file-read and preload threads; 0 ok
int create_window_records();  // 15: the four window records; 0 ok
int allocate_main_frame(int width, int height);  // 17: window 0's frame; 0 ok (display)
int create_main_window();              // 18: the main window from the project configuration; 0 ok
int prepare_timing_and_roots();        // 19: timing state, object tree roots, joysticks; 0 ok
int start_script_system();             // 21: loads every compiled file, positions SYSTEM; 0 ok
int start_sound_system();              // 23: sound queue, sound thread (waits until ready); 0 ok
void reset_script_timers_and_saves();  // 25: timer base ticks, empty in-memory save images

// --- One frame ------------------------------------------------------------------------------

void sample_input();            // main loop: keyboard and mouse state between frames
bool quit_confirmation_open();  // frame step 2: the main window's quit box is showing
void update_input_state();      // frame step 5
// Frame step 6: the scheduler passes of one frame including run-again (it increments
// scheduler_pass_count per pass); true when the frame loop must end. In script/scheduler.h.
bool run_scheduler_passes();
int compose_windows();            // frame step 7: compose the four windows; 0 ok
void show_main_window();          // frame step 8, first frame only, when configured to be shown
bool run_frame_pacer();           // frame step 9: waits for the frame time; true: skip next drawing
int present_windows();            // frame step 10: present the four windows; 0 ok
void end_of_frame_reset();        // frame step 10: reset the layer tree's damage state
void run_requested_popup_menu();  // frame step 11

// Window events other than the main window's close: input and window handling.
void handle_window_event(const platform::Event& event);

// The main window's close (button or request_close): decides by its close mode; on quitting it
// destroys the window and posts the quit message.
void main_window_close();

// --- Shutdown -------------------------------------------------------------------------------

void stop_loader_threads();   // 2: file-read thread, then decode thread (preload ends by itself)
void release_renderer();      // 3
void stop_movies();           // 4
void destroy_menus();         // 5
void restore_display_mode();  // 6
void release_fonts_and_caches();  // 7: cursor, fonts, cached resources, movie window
void unload_components();         // 8
void destroy_windows();           // after 8: the platform windows that are still open

// --- Resources and end-of-run outputs ---------------------------------------------------------

// Reads a whole resource by its engine name (CP932, '\' or '/' separators).
bool read_resource(std::string_view name, std::vector<uint8_t>& out);
// --dump-vars: frames, first error report and user variables as JSON.
bool write_dump_vars(const std::string& path);
// --screenshot: window 0's composed frame as PNG.
bool write_screenshot(const std::string& path);

}  // namespace zv
