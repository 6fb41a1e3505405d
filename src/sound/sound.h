// The sound system: the request queue, the sound thread that drains it and keeps every playing
// sound's voice filled, fades and loops, and the audio device (or, without one, mixing on the
// engine's clock). Script commands reach it only through the queue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sound/sound_record.h"

namespace zv {
struct ObjectNode;
}

namespace zv::sound {

// Error codes the sound commands report.
constexpr int kErrSoundGroupFile = 101292;  // a file given to a group
constexpr int kErrSoundQueueFull = 110200;  // the request queue is full (not fatal)

constexpr uint32_t kQueueSlots = 1024;
constexpr size_t kSlotTextBytes = 256;

enum SoundOp : uint8_t {
  kOpLoad = 1,
  kOpPlay = 2,
  kOpPause = 3,
  kOpStop = 4,
  kOpSetVolume = 5,
  kOpFadeTarget = 6,
  kOpLoopCount = 7,
  kOpLoopEnd = 8,
  kOpStartPosition = 9,
  kOpLoopStart = 10,
  kOpPan = 11,
  kOpRate = 12,
  kOpNone = 13,
  kOpUnload = 14,
};

struct SoundStartOptions {
  bool enabled = true;    // the project's sound switch
  bool headless = false;  // no device: mix on the virtual clock, at each frame's end
  std::string audio_out;  // headless: write the mixed output to this WAV file
};

// Start-up: the queue, the device (or clocked mixing), the thread, the root's record. 0 ok, -1
// when start-up must end.
int start_sound_system(const SoundStartOptions& options);
// Shutdown: ends the thread (it also ends on the engine's stop flag), closes the device and the
// capture file, frees every voice. False when the capture file could not be completed.
bool stop_sound_system();
// Whether sound commands act (the project asks for sound and the system started).
bool sound_enabled();

// The activity pause: every sound stops where it is while paused and goes on from there after.
// Any thread; the sound thread applies it on its next turn.
void set_sound_activity_pause(bool paused);

// The record of a sound node (nullptr when it has none); ensure_record gives the node one.
SoundRecord* record_of(const ObjectNode* node);
SoundRecord* ensure_record(ObjectNode* node);
// Effective volume 0..256: the node's volume (0 when muted) scaled by every ancestor's.
int32_t effective_volume(const ObjectNode* node);

// Queue requests; the caller must not hold the engine lock. False when the queue was full (the
// request is dropped; the caller reports 110200). `wait` blocks until the sound thread has run
// it (or has ended, or a stop is requested).
bool post(ObjectNode* node, SoundOp op, int32_t value, bool wait = false);
bool post_load(ObjectNode* node, std::string_view file_name);

// Volume 0..256 in hundredths of a decibel, pan 0..512 in the voice's pan, rate 0..512 as the
// frequency of a stream of `rate` frames per second.
int volume_to_hundredths(int32_t volume);
int pan_to_hundredths(int32_t pan);
int rate_to_frequency(int32_t rate, int sample_rate);

// How often a voice's cursor moved half its buffer or more between two turns (a refill may have
// come too late): the soak benchmark's measure of underruns.
uint64_t sound_underruns();

// One turn of the sound thread's work at the clock's current time (the headless clock hook
// runs it; tests call it directly).
void run_sound_turn();

}  // namespace zv::sound
