// --record and --replay: the events of a run with the frame that first saw each, and per frame
// a hash of window 0's picture and of the user variables. A replay feeds the events back at the
// same frames (the headless clock makes the frames' ticks the same as well) and stops at the
// first frame whose hashes differ.
#include <cstdio>
#include <string>

#include "common/hash.h"
#include "core/engine_state.h"
#include "display/windows.h"
#include "graphics/layers/layer.h"
#include "host/input_frame.h"
#include "input/event_file.h"
#include "platform/platform.h"
#include "script/variables.h"

namespace zv {
namespace {

// The state of one run, shared by recording and replay: a non-empty record_path means recording,
// and replaying is set only once a replay file has parsed, so both can be on together. next_event
// and next_hash index script's events and hashes and only move forward.
struct RecordRun {
  std::string record_path;
  std::string recorded;  // the file's text, written at the end of the run
  bool replaying = false;
  EventScript script;
  size_t next_event = 0;
  size_t next_hash = 0;
  // compared counts frames whose hashes matched; differed, once set, stops replayed events and any
  // further comparison.
  uint64_t compared = 0;
  bool differed = false;
};

// The one run of the process; reset_input_record replaces it with a fresh value.
RecordRun g_run;

// Hashes window 0's display layer, or its surface when that has no pixels; 0 when neither has any.
uint32_t picture_hash() {
  const WindowRecord& w = window_record(0);
  const Layer* l = node_layer(w.display);
  if (!l || !l->image.pixels) l = w.surface;
  if (!l || !l->image.pixels) return 0;
  const PixelBuffer& b = l->image;
  // The size goes in first, so two pictures with the same bytes but different sizes hash
  // differently.
  const int32_t size[2] = {b.width, b.height};
  uint32_t crc = crc32(0, size, sizeof size);
  const size_t bytes = static_cast<size_t>(b.width) * static_cast<size_t>(b.height) * 4;
  // Pixels are hashed only when the buffer holds width*height*4 bytes (640x480 needs 1,228,800);
  // otherwise the hash covers the size alone.
  return bytes <= b.bytes ? crc32(crc, b.pixels, bytes) : crc;
}

uint32_t add_value(uint32_t crc, int64_t v) {
  return crc32(crc, &v, sizeof v);
}

// Each defined user variable adds its index, type and dims before its values, so equal contents at
// two indexes still differ; undefined slots are skipped.
uint32_t vars_hash() {
  uint32_t crc = 0;
  for (size_t v = kFirstUserVar; v < variable_table_size(); ++v) {
    const Variable* var = defined_variable(static_cast<int64_t>(v));
    if (!var) continue;
    crc = add_value(crc, static_cast<int64_t>(v));
    crc = add_value(crc, var->type);
    crc = crc32(crc, var->dims, sizeof var->dims);
    if (var->type == kVarInt) {
      crc = crc32(crc, var->ints.data(), var->ints.size() * sizeof(int64_t));
    } else if (var->type == kVarReal) {
      crc = crc32(crc, var->reals.data(), var->reals.size() * sizeof(double));
    } else {
      for (const std::string& t : var->texts) {
        // Each text's length precedes its bytes, so {"ab","c"} and {"a","bc"} give different
        // hashes.
        crc = add_value(crc, static_cast<int64_t>(t.size()));
        crc = crc32(crc, t.data(), t.size());
      }
    }
  }
  return crc;
}

void report_difference(const FrameHashes& want, const FrameHashes& got) {
  std::fprintf(stderr, "zorvex: replay: frame %llu differs from the recording\n",
               static_cast<unsigned long long>(got.frame));
  std::fprintf(stderr, "  1. picture of window 0: %08x, recorded %08x%s\n", got.picture,
               want.picture, got.picture == want.picture ? " (same)" : "");
  std::fprintf(stderr, "  2. user variables:      %08x, recorded %08x%s\n", got.vars, want.vars,
               got.vars == want.vars ? " (same)" : "");
  std::fprintf(stderr, "  %llu earlier frames matched\n",
               static_cast<unsigned long long>(g_run.compared));
}

void compare(const FrameHashes& got) {
  EventScript& s = g_run.script;
  // Steps past recorded frames earlier than this one, e.g. recorded 3, 4, 6 and got 5: the cursor
  // passes 3 and 4, stops at 6 and returns without comparing; got 6 then compares.
  while (g_run.next_hash < s.hashes.size() && s.hashes[g_run.next_hash].frame < got.frame)
    ++g_run.next_hash;
  if (g_run.next_hash >= s.hashes.size() || s.hashes[g_run.next_hash].frame != got.frame) return;
  const FrameHashes& want = s.hashes[g_run.next_hash++];
  if (want.picture == got.picture && want.vars == got.vars) {
    ++g_run.compared;
    return;
  }
  // A mismatch stops replayed events and hashing, sets the replay exit status and asks the window
  // to close.
  g_run.differed = true;
  report_difference(want, got);
  engine().exit_code = kExitReplayDiffered;
  request_close();
}

}  // namespace

bool open_input_record(const std::string& path) {
  g_run.record_path = path;
  // The header starts the text; lines are appended during the run and only finish_input_record
  // writes the file.
  g_run.recorded = std::string(kEventFileHeader);
  return true;
}

bool open_input_replay(const std::string& path) {
  platform::ReadFile f;
  if (!platform::open_read_file(path, f)) {
    std::fprintf(stderr, "zorvex: cannot read '%s'\n", path.c_str());
    return false;
  }
  // Files over 256 MiB are refused before any allocation; an empty file skips the read and goes
  // straight to parsing.
  constexpr uint64_t kMaxReplayBytes = uint64_t{256} << 20;
  std::string text;
  bool ok = f.size <= kMaxReplayBytes;
  if (ok) {
    text.resize(static_cast<size_t>(f.size));
    ok = f.size == 0 || platform::read_file_at(f, 0, text.data(), text.size());
  }
  platform::close_read_file(f);
  std::string error;
  if (!ok) {
    std::fprintf(stderr, "zorvex: cannot read '%s'\n", path.c_str());
    return false;
  }
  if (!parse_event_file(text, g_run.script, error)) {
    std::fprintf(stderr, "zorvex: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  g_run.replaying = true;
  return true;
}

void note_input_event(const platform::Event& e) {
  if (g_run.record_path.empty()) return;
  // Stamped with the frame about to run, the same frame number pump passes to next_replayed_event.
  g_run.recorded += format_event_line(engine().frame_count + 1, e);
}

bool next_replayed_event(uint64_t frame, platform::Event& out) {
  if (!g_run.replaying || g_run.differed) return false;
  const auto& events = g_run.script.events;
  // Events come out in file order while their frame is not past `frame`, so one left over from an
  // earlier frame is still given.
  if (g_run.next_event >= events.size() || events[g_run.next_event].frame > frame) return false;
  out = events[g_run.next_event++].event;
  return true;
}

void input_frame_done(uint64_t frame, bool drawn) {
  if (!drawn) return;
  const bool recording = !g_run.record_path.empty();
  // Hashing happens only when recording, or replaying with no difference yet.
  if (!recording && (!g_run.replaying || g_run.differed)) return;
  const FrameHashes got{frame, picture_hash(), vars_hash()};
  if (recording) g_run.recorded += format_hash_line(got);
  if (g_run.replaying && !g_run.differed) compare(got);
}

bool finish_input_record() {
  // The summary appears only for a replay that matched throughout and had hashes to compare.
  if (g_run.replaying && !g_run.differed && !g_run.script.hashes.empty()) {
    std::fprintf(stderr, "zorvex: replay: %llu frames matched the recording\n",
                 static_cast<unsigned long long>(g_run.compared));
  }
  if (g_run.record_path.empty()) return true;
  if (platform::write_whole_file(g_run.record_path, g_run.recorded.data(), g_run.recorded.size()))
    return true;
  std::fprintf(stderr, "zorvex: cannot write '%s'\n", g_run.record_path.c_str());
  return false;
}

void reset_input_record() {
  g_run = RecordRun{};
}

}  // namespace zv
