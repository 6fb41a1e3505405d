// The host's side of input: the timing state at start-up, the frame's input step with what the
// display knows of the windows, the pacer's wait, and the recorded or replayed input of
// --record and --replay.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace zv {

int prepare_timing_and_joysticks();  // start-up: the pacer's schedule base; 0 ok
void update_input_state();           // frame: snapshot, state machines, pause, cursor request
bool run_frame_pacer();              // frame: waits for the frame time; true: skip the next drawing

// --record / --replay. Opening reads or checks the file before the engine starts; false after
// a message on stderr.
bool open_input_record(const std::string& path);
bool open_input_replay(const std::string& path);
// Every event the pump takes, in order (after a replayed event, the backend's).
void note_input_event(const platform::Event& e);
// The replayed events due before frame `frame` runs, one at a time; false when none is left.
bool next_replayed_event(uint64_t frame, platform::Event& out);
// After each frame: the hashes of window 0's picture and of the user variables are written
// (record) or compared (replay; the first difference ends the run with a numbered report). A
// frame that skipped its drawing has no picture of its own and is left out of the record.
void input_frame_done(uint64_t frame, bool drawn);
// End of run: writes the record file; false when it could not be written.
bool finish_input_record();
// The exit status of a run whose replay differed.
inline constexpr int kExitReplayDiffered = 3;
// Forgets both (tests).
void reset_input_record();

}  // namespace zv
