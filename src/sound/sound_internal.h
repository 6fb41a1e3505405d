// What the queue and thread code (sound_engine.cpp) asks of the record code (sound_records.cpp).
// Every routine here runs under the engine lock.
#pragma once

#include <cstdint>

namespace zv {
struct ObjectNode;
}

namespace zv::sound {

// Runs one queued request on its node.
void run_operation(ObjectNode& node, uint8_t op, int32_t value, const char* text);
// Fades, positions, refills and volumes of every sound at `now`, `elapsed` ms after the last turn.
void update_tree(uint32_t now, uint32_t elapsed);
// The whole tree's pause (the activity pause); applied to each sound on the next update.
void set_tree_paused(bool paused);
void reset_tree_state();
// Stops every sound and frees its voice and source (the thread's end).
void silence_all_records();

}  // namespace zv::sound
