// Sound records: the queued operations, fades, loop passes, refills and pauses. Runs under the
// engine lock, on the sound thread (or, without one, wherever the turn runs).
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "common/cp932.h"
#include "core/engine_state.h"
#include "core/object_tree.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"
#include "sound/stream.h"
#include "sound/voice.h"

namespace zv::sound {
namespace {

// Keeps each sound node's record in step with its voice. run_operation applies one queued script
// request, and update_tree walks the sound tree each turn: it reconciles pauses, advances fades,
// counts loop passes from the play cursor and refills whichever half of the one-second voice
// buffer the cursor has left. The stream code fills r.work and refill copies it into the voice.
// g_now is set by both entry points before any helper reads it, so every fade and pause tick
// within a turn shares one time. A record moves from Idle to Loaded, Fading, Playing and Stopping,
// and release_record returns it to Idle while keeping its file name.
bool g_tree_paused = false;
uint32_t g_now = 0;
uint64_t g_underruns = 0;

// Registered as the sound tree's payload destructor by ensure_record. It clears the node's pointer
// before freeing, and stream_release gives back the voice, decoder and source.
void destroy_record(ObjectNode& node) {
  auto* r = static_cast<SoundRecord*>(node.payload);
  node.payload = nullptr;
  if (!r) return;
  stream_release(*r);
  delete r;
}

// Relies on the enum order: Fading, Playing and Stopping (2 to 4) are the states whose voice is
// running or held.
bool playing_state(const SoundRecord& r) {
  return r.state >= kStateFading && r.state <= kStateStopping;
}

// Scales by 1024 so that small volume steps over long fades survive integer division. For example,
// 256 over 1000 ms gives 262 per ms. A zero time gives the whole change × 1024 per ms, so the fade
// reaches its target one millisecond after it starts.
int64_t div_fade(int64_t amount, int32_t ms) {
  return ms != 0 ? amount * 1024 / ms : amount * 1024;
}

// Rounds down to whole blocks so a refill never splits a frame, and the second half takes the
// remainder. For example, mono 16-bit at 11025 Hz has a 22050-byte buffer: the first half is 11024
// bytes and the second 11026.
uint32_t first_half(const SoundRecord& r) {
  uint32_t block = static_cast<uint32_t>(r.stream.block_align);
  return r.buffer_size / 2 / block * block;
}

// Uses the volume multiplied down the parent chain, so a group's volume or inaudibility reaches
// this voice.
void apply_volume(const ObjectNode& node, SoundRecord& r) {
  if (r.voice >= 0) voice_set_volume(r.voice, volume_to_hundredths(effective_volume(&node)));
}

void apply_pan_and_rate(SoundRecord& r) {
  if (r.voice < 0) return;
  voice_set_pan(r.voice, pan_to_hundredths(r.pan));
  voice_set_frequency(r.voice, rate_to_frequency(r.rate, r.stream.rate));
}

// Stops the voice and frees the stream; the file name stays for a later play.
void release_record(SoundRecord& r) {
  if (r.voice >= 0) voice_stop(r.voice);
  stream_release(r);
  // Idle with the name kept lets a later play reload the file through stream_load.
  r.state = kStateIdle;
  r.held = false;
  r.pause_tick = 0;
}

// Copies `bytes` of freshly filled stream into the voice at `offset`.
int refill(SoundRecord& r, uint32_t offset, uint32_t bytes) {
  // stream_fill leaves the requested bytes at the start of r.work. When the span wraps the ring's
  // end the lock hands back two regions, and the second region takes the bytes after the first.
  if (int e = stream_fill(r, bytes)) return e;
  VoiceRegions regions;
  if (!voice_lock(r.voice, offset, bytes, regions)) return -310;
  std::memcpy(regions.first, r.work.data(), regions.first_size);
  if (regions.second_size)
    std::memcpy(regions.second, r.work.data() + regions.first_size, regions.second_size);
  voice_unlock(r.voice);
  return 0;
}

// Fills the first half from the stream's position and points the voice at its start.
int prime(SoundRecord& r) {
  // Carried bytes belong to the old read position and are dropped. With refill_half at 1 and the
  // cursor at 0, the very next update fills the second half.
  r.carry_count = 0;
  r.carry_from = 0;
  if (int e = refill(r, 0, first_half(r))) return e;
  voice_set_cursor(r.voice, 0);
  r.last_cursor = 0;
  r.refill_half = 1;
  return 0;
}

// Positions the stream at a stream byte (negative: silence first) and primes the voice.
int start_stream_at(SoundRecord& r, int64_t position) {
  // For a negative position, the seek is to 0 and the distance is owed as silence. played_bytes
  // keeps the negative value, so advance_position counts the silence before the file's bytes. For
  // example, -8820 gives 8820 silent bytes first.
  r.silence_owed = 0;
  // Marking the pass as productive keeps the first loop end reached from being taken as an empty
  // pass.
  r.loop_produced = true;
  int e = 0;
  if (position < 0) {
    e = stream_seek_bytes(r, 0);
    r.silence_owed = -position;
  } else {
    e = stream_seek_bytes(r, position);
  }
  r.played_bytes = position;
  return e != 0 ? e : prime(r);
}

// Either pause alone holds the voice; both must clear before it plays again.
bool wants_hold(const SoundRecord& r) {
  return r.paused || g_tree_paused;
}

// Volume, pan and rate are set before playing so the first samples come out right. When a pause is
// pending, the voice stays primed but stopped and is marked held, so reconcile_hold resumes it
// later.
void start_voice(const ObjectNode& node, SoundRecord& r) {
  apply_volume(node, r);
  apply_pan_and_rate(r);
  if (wants_hold(r)) {
    r.held = true;
    r.pause_tick = g_now;
  } else {
    voice_play(r.voice);
  }
}

// Takes the distance the play cursor moved into the played bytes; at the end of the loop region
// counts a pass and goes back to the loop start. False when the passes are done (the sound is
// then released).
bool advance_position(SoundRecord& r) {
  uint32_t cursor = voice_cursor(r.voice);
  // Taken modulo the ring size so a wrapped cursor still gives the forward distance. For example,
  // with a 176400-byte buffer, a last cursor of 170000 and a cursor of 1000, the distance is 7400.
  uint32_t moved = (cursor + r.buffer_size - r.last_cursor) % r.buffer_size;
  // Half a buffer or more between two looks: a half may have played before it was refilled.
  if (moved >= r.buffer_size / 2) ++g_underruns;
  r.played_bytes += moved;
  r.last_cursor = cursor;
  // The end is that of the pass recorded by stream_fill, or the loop end before any pass. The
  // restart is the loop start only when it lies before the loop end.
  int64_t end = stream_bytes_at(r, r.region_end_ms >= 0 ? r.region_end_ms : r.loop_end_ms);
  int64_t restart = stream_bytes_at(r, r.loop_start_ms < r.loop_end_ms ? r.loop_start_ms : 0);
  // Each crossing counts a pass, and the overshoot carries over: 1000 bytes past the end resume
  // 1000 bytes after the restart. When the end is not past the restart, one pass is counted and
  // the loop stops. A zero end counts no passes.
  while (end > 0 && r.played_bytes >= end) {
    ++r.passes;
    if (r.requested_loops != 0 && r.passes >= r.requested_loops) {
      release_record(r);
      return false;
    }
    r.played_bytes = end > restart ? restart + (r.played_bytes - end) : restart;
    if (end <= restart) break;
  }
  return true;
}

void hold(SoundRecord& r) {
  // The last advance records the exact byte the voice reached before it stops. If that advance
  // finished the passes, the record is already released and nothing is held.
  if (!advance_position(r)) return;
  voice_stop(r.voice);
  r.held = true;
  r.pause_tick = g_now;
}

// Goes on exactly at the byte reached: the stream is positioned there again, not near it.
void unhold(const ObjectNode& node, SoundRecord& r) {
  int64_t position = r.played_bytes;
  // A position at or beyond the loop end starts over from the beginning.
  if (position >= stream_bytes_at(r, r.loop_end_ms)) position = 0;
  r.start_ms = static_cast<int32_t>(stream_ms_at(r, position));
  r.held = false;
  r.pause_tick = 0;
  if (start_stream_at(r, position) != 0) return;
  start_voice(node, r);
}

void reconcile_hold(const ObjectNode& node, SoundRecord& r) {
  // Acts only on a change between wanted and actual hold, so the call each turn costs nothing
  // otherwise.
  if (!playing_state(r) || r.voice < 0) return;
  bool want = wants_hold(r);
  if (want && !r.held) hold(r);
  if (!want && r.held) unhold(node, r);
}

void load(SoundRecord& r, const char* text) {
  // A load on a record that holds a sound only releases it; the name is taken by a load that finds
  // the record idle.
  if (r.state != kStateIdle) {
    release_record(r);
    return;
  }
  // cp932_cut_length cuts the name to fit the 261-byte field with its terminator.
  size_t n =
      cp932_cut_length(std::string_view(text, strnlen(text, kSlotTextBytes)), kFileNameBytes - 1);
  std::memcpy(r.file_name, text, n);
  r.file_name[n] = '\0';
  // Loops, positions, pan and rate are reset, while volume and fade settings carry over.
  r.requested_loops = r.passes = r.loop_countdown = 0;
  r.played_bytes = 0;
  r.start_ms = r.loop_start_ms = r.loop_end_ms = 0;
  r.region_start_ms = 0;
  r.region_end_ms = -1;
  r.pan = r.rate = 256;
  // On failure the name stays and the format is cleared, so a later play retries the load.
  if (stream_load(r) == 0) {
    r.state = kStateLoaded;
  } else {
    r.stream = StreamFormat{};
    r.length_ms = 0;
  }
}

void play(const ObjectNode& node, SoundRecord& r, int32_t t) {
  if (r.state == kStateIdle) {
    // Without a name, or when loading fails, the play does nothing.
    if (r.file_name[0] == '\0' || stream_load(r) != 0) return;
    r.state = kStateLoaded;
  }
  r.fade_ms = t;
  switch (r.state) {
    case kStateLoaded: {
      // A start at or after the loop end plays from 0.
      int32_t start = r.start_ms < r.loop_end_ms ? r.start_ms : 0;
      // Every play counts its passes afresh, so a replay loops as often as the first play.
      r.passes = 0;
      r.loop_countdown = r.requested_loops;
      r.region_start_ms = 0;
      r.region_end_ms = -1;
      if (start_stream_at(r, stream_bytes_at(r, start)) != 0) {
        release_record(r);
        return;
      }
      // Playback fades in from 0. For example, a target of 256 over 500 ms gives a rate of 524,
      // and the volume reaches 256 at 501 ms.
      r.volume = 0;
      r.fade_start_volume = 0;
      r.fade_start_tick = g_now;
      r.fade_rate = div_fade(r.fade_target, t);
      r.state = kStateFading;
      start_voice(node, r);
      return;
    }
    case kStateFading:
      r.fade_start_tick = g_now;
      // The rate comes from the gap between the new and previous targets, not from the current
      // volume.
      r.fade_start_volume = r.volume;
      r.fade_rate =
          t != 0 ? div_fade(r.fade_target - r.previous_target, t) : div_fade(r.fade_target, 0);
      return;
    case kStatePlaying:
      r.fade_start_tick = g_now;
      r.fade_start_volume = r.volume;
      // The rate comes from the current volume to the target, and the state goes back to Fading.
      r.fade_rate = t != 0 ? div_fade(r.fade_target - r.volume, t) : div_fade(r.fade_target, 0);
      r.state = kStateFading;
      return;
    case kStateStopping:
      // A play during a fade-out releases the sound instead of restarting it.
      release_record(r);
      return;
  }
}

void stop(SoundRecord& r, int32_t t) {
  if (!playing_state(r)) return;
  // During a fade-in, the fade-out rate is scaled from the fade's goal. For example, a volume of
  // 200 stopped over 400 ms gives a rate of -512, reaching 0 at 400 ms.
  int64_t from = r.state == kStateFading ? r.previous_target : r.volume;
  r.fade_start_tick = g_now;
  r.fade_start_volume = r.volume;
  r.fade_target = 0;
  r.fade_rate = -div_fade(from, t);
  r.fade_ms = t;
  r.state = kStateStopping;
}

// Sets the flag on this node and every descendant, so pausing a group holds each sound below it.
// Nodes without records only pass the flag down.
void set_paused(ObjectNode& node, bool paused) {
  if (SoundRecord* r = record_of(&node)) {
    r->paused = paused ? 1 : 0;
    reconcile_hold(node, *r);
  }
  for (ObjectNode* c = node.first_child; c; c = c->next) set_paused(*c, paused);
}

void update_fade(const ObjectNode& node, SoundRecord& r, uint32_t elapsed_since_turn) {
  if (r.held) {
    r.fade_start_tick += elapsed_since_turn;  // fades wait out a pause
    return;
  }
  // The tick difference is taken as signed 32-bit, so a wrapped tick counter still yields the true
  // elapsed time.
  int64_t elapsed = static_cast<int32_t>(g_now - r.fade_start_tick);
  int64_t volume = r.fade_start_volume + elapsed * r.fade_rate / 1024;
  int64_t target = r.state == kStateStopping ? 0 : r.fade_target;
  // A rate of 0 (a previous target of 0, or a fade longer than the volume step) ends at once.
  bool done = r.fade_rate == 0 || (r.fade_rate > 0 && volume >= target) ||
              (r.fade_rate < 0 && volume <= target);
  // The volume snaps to the target and is then clamped to 0–256.
  if (done) {
    volume = target;
    r.fade_end_tick = g_now;
  }
  r.volume = static_cast<int32_t>(volume < 0 ? 0 : (volume > 256 ? 256 : volume));
  apply_volume(node, r);
  if (!done) return;
  if (r.state == kStateFading) {
    r.state = kStatePlaying;
    return;
  }
  // A finished fade-out resets the volume levels to 256 for the next play, then releases the
  // record.
  r.volume = r.fade_start_volume = r.fade_target = r.previous_target = 256;
  release_record(r);
}

void update_stream(SoundRecord& r) {
  // The advance may release the record, and then there is no voice to refill.
  if (!advance_position(r)) return;
  uint32_t cursor = voice_cursor(r.voice);
  uint32_t half = first_half(r);
  // Refills the half the cursor has just left. The flag toggles so that each half is written once
  // per trip of the cursor.
  if (r.refill_half == 1 && cursor < half) {
    r.refill_half = 2;
    refill(r, half, r.buffer_size - half);
  } else if (r.refill_half == 2 && cursor >= half) {
    r.refill_half = 1;
    refill(r, 0, half);
  }
}

void update_node(ObjectNode& node, uint32_t elapsed) {
  SoundRecord* r = record_of(&node);
  // Pauses are reconciled before the fade, and the stream is refilled only afterwards. The voice
  // and state are checked again at each step because a fade-out or a final pass releases the
  // record.
  if (r && r->voice >= 0 && playing_state(*r)) {
    reconcile_hold(node, *r);
    if (r->state == kStateFading || r->state == kStateStopping) update_fade(node, *r, elapsed);
    if (r->voice >= 0 && playing_state(*r) && !r->held) update_stream(*r);
    if (r->voice >= 0) apply_volume(node, *r);  // group volumes reach every sound below them
  }
  // Parents are handled before their children, each turn.
  for (ObjectNode* c = node.first_child; c; c = c->next) update_node(*c, elapsed);
}

void silence_node(ObjectNode& node) {
  // Releases every sound in the subtree; names and settings stay.
  if (SoundRecord* r = record_of(&node); r && r->state != kStateIdle) release_record(*r);
  for (ObjectNode* c = node.first_child; c; c = c->next) silence_node(*c);
}

}  // namespace

SoundRecord* record_of(const ObjectNode* node) {
  // Nodes of other trees yield null, so their payloads are never read as sound records.
  if (!node || node->tree != TreeKind::Sounds) return nullptr;
  return static_cast<SoundRecord*>(node->payload);
}

SoundRecord* ensure_record(ObjectNode* node) {
  if (!node || node->tree != TreeKind::Sounds) return nullptr;
  if (!node->payload) {
    // Registered whenever a record is made. With nothrow new, a failed allocation leaves the
    // payload null, and null is returned.
    set_payload_destroy(TreeKind::Sounds, destroy_record);
    node->payload = new (std::nothrow) SoundRecord;
  }
  return static_cast<SoundRecord*>(node->payload);
}

int32_t effective_volume(const ObjectNode* node) {
  const SoundRecord* r = record_of(node);
  // An inaudible node counts as 0, and a node without a record counts as 256. For example, 128
  // under a parent at 128 gives 64.
  int64_t v = r ? (r->audible ? r->volume : 0) : 256;
  for (const ObjectNode* p = node ? node->parent : nullptr; p; p = p->parent) {
    const SoundRecord* pr = record_of(p);
    v = v * (pr ? (pr->audible ? pr->volume : 0) : 256) / 256;
  }
  return static_cast<int32_t>(v);
}

int volume_to_hundredths(int32_t v) {
  if (v <= 0) return kSilentVolume;
  // For example, 256 gives 0 and 128 gives trunc(4000 × -0.30103) = -1204; results are clamped to
  // kSilentVolume–0.
  double level = std::trunc(4000.0 * std::log10(v / 256.0));
  return level < kSilentVolume ? kSilentVolume : (level > 0 ? 0 : static_cast<int>(level));
}

int pan_to_hundredths(int32_t p) {
  // Positions 0–512 with 256 as centre; out-of-range values give 0. For example, 128 gives -1204,
  // and 384 gives +1204.
  if (p < 0 || p > 512) return 0;
  int c = p <= 256 ? p : 512 - p;
  int a = volume_to_hundredths(c);
  return p <= 256 ? a : -a;
}

int rate_to_frequency(int32_t r, int sample_rate) {
  // 256 plays at the file's rate, and each 256 steps move the frequency by half that rate. For
  // example, at 44100 Hz, 512 gives 66150 and 0 gives 22050. Out-of-range values count as 256.
  if (r < 0 || r > 512) r = 256;
  int64_t s = sample_rate;
  return static_cast<int>(s + (r - 256) * (s / 2) / 256);
}

void run_operation(ObjectNode& node, uint8_t op, int32_t value, const char* text) {
  SoundRecord* r = record_of(&node);
  if (!r) return;
  g_now = platform::ticks();
  // Taken before the operation, so loop, position, pan and rate settings apply only to a record
  // that already held a sound.
  const bool loaded = r->state != kStateIdle;
  switch (op) {
    case kOpLoad:
      load(*r, text);
      break;
    case kOpPlay:
      play(node, *r, value);
      break;
    case kOpPause:
      set_paused(node, value == 1);
      break;
    case kOpStop:
      stop(*r, value);
      break;
    case kOpSetVolume:
      // Setting all four leaves no pending difference, so a later play or stop starts from this
      // level.
      r->volume = r->fade_start_volume = r->fade_target = r->previous_target = value;
      apply_volume(node, *r);
      break;
    case kOpFadeTarget:
      // The old target is kept for the rate of a play issued during a fade-in; the new target is
      // used by the next play.
      r->previous_target = r->fade_target;
      r->fade_target = value;
      break;
    case kOpLoopCount:
      if (loaded) r->loop_countdown = value;
      break;
    case kOpLoopEnd:
      if (loaded)
        r->loop_end_ms = static_cast<int32_t>(value < r->length_ms ? value : r->length_ms);
      break;
    case kOpStartPosition:
      if (loaded) r->start_ms = value < r->length_ms ? value : 0;
      break;
    case kOpLoopStart:
      if (loaded) r->loop_start_ms = value < r->length_ms ? value : 0;
      break;
    case kOpPan:
      if (loaded) {
        r->pan = value;
        apply_pan_and_rate(*r);
      }
      break;
    case kOpRate:
      if (loaded) {
        r->rate = value;
        apply_pan_and_rate(*r);
      }
      break;
    case kOpUnload:
      // Clearing the name stops a later play from reloading the file.
      r->file_name[0] = '\0';
      release_record(*r);
      r->stream = StreamFormat{};
      r->length_ms = 0;
      break;
    default:
      break;
  }
}

void update_tree(uint32_t now, uint32_t elapsed) {
  g_now = now;
  if (ObjectNode* root = object_tree(TreeKind::Sounds).root) update_node(*root, elapsed);
}

void set_tree_paused(bool paused) {
  g_tree_paused = paused;
}

void reset_tree_state() {
  g_tree_paused = false;
}

uint64_t sound_underruns() {
  // Takes the engine lock itself, since advance_position bumps the counter under that lock.
  std::lock_guard lock(engine_lock());
  return g_underruns;
}

void silence_all_records() {
  if (ObjectNode* root = object_tree(TreeKind::Sounds).root) silence_node(*root);
}

}  // namespace zv::sound
