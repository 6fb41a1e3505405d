// SOUND, SOUND_DELETE and SOUND_GET. Nodes are created, looked up and unlinked under the engine
// lock, since the sound thread walks the same tree; requests reach the records through the queue.
#include "sound/sound_command.h"

#include <cstring>
#include <mutex>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/errors.h"
#include "core/object_tree.h"
#include "sound/sound.h"
#include "sound/voice.h"
#include "storage/loader.h"

namespace zv::sound {
namespace {

ObjectNode* sound_root() {
  return object_tree(TreeKind::Sounds).root;
}

bool resolve(std::string_view text, ResolvedPath& out) {
  return resolve_path(text, object_tree(TreeKind::Sounds).base_path, out);
}

// Saturates to the int32 range, so 5,000,000,000 becomes INT32_MAX.
int32_t clamp32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}

// Posts and reports a full queue (not fatal: the command goes on).
void send(ObjectNode* node, SoundOp op, int64_t value, bool wait = false) {
  if (!post(node, op, clamp32(value), wait)) report_plain(kErrSoundQueueFull, false);
}

bool ends_with(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The node named by the path, created when the command may create it. nullptr with `stop` 0:
// nothing to do; with -1: reported.
ObjectNode* find_or_create(const SoundArgs& a, std::string_view command, int8_t& stop) {
  stop = 0;
  ResolvedPath path;
  if (!resolve(a.path, path)) {
    stop = -1;
    return nullptr;
  }
  std::unique_lock lock(engine_lock());
  ObjectNode* node = find_node(sound_root(), path.path, FindMode::Exact, path.is_group);
  if (!node) {
    // given[2] means a file was named. A group cannot take one: error 101292 is reported after the
    // lock is released. A missing non-group without a file is left uncreated, with stop 0.
    if (path.is_group && a.given[2]) {
      lock.unlock();
      report(kErrSoundGroupFile, true, {command});
      stop = -1;
      return nullptr;
    }
    if (!path.is_group && !a.given[2]) return nullptr;
    node = create_node(sound_root(), path.path, path.is_group, 0, TreeKind::Sounds);
    if (!node) {
      stop = -1;
      return nullptr;
    }
  }
  // Every node returned has a record, so the callers below use record_of on it without a null
  // check.
  if (!ensure_record(node)) {
    lock.unlock();
    report_plain(kErrOutOfMemory);
    stop = -1;
    return nullptr;
  }
  return node;
}

// Unloads what the node plays, then finds and loads the file. -1 after a report.
int8_t load_file(ObjectNode* node, const std::string& file) {
  SoundRecord* r = nullptr;
  bool loaded = false;
  {
    std::lock_guard lock(engine_lock());
    r = record_of(node);
    // Any state but idle counts as loaded, and that file is unloaded with a waited request before
    // the new file is looked up.
    loaded = r->state != kStateIdle;
  }
  if (loaded) send(node, kOpUnload, 0, true);
  std::string resolved;
  ResourceHandle h;
  // A file that cannot be found is not an error: the node is left unloaded and 0 is returned.
  if (resolve_resource(file, resolved, h, 1) != 0) return 0;  // no such file: nothing to play
  // The format comes only from the resolved name's ending, compared case-sensitively, so a name
  // ending in .OGG matches neither.
  uint8_t format = ends_with(resolved, ".ogg")   ? kFormatOgg
                   : ends_with(resolved, ".wav") ? kFormatWav
                                                 : kFormatNone;
  if (format == kFormatNone) {
    report(kErrPictureKind, true, {std::string_view(resolved)});
    return -1;
  }
  {
    std::lock_guard lock(engine_lock());
    r->format = format;
  }
  // post_load waits until the load has run. A full queue is reported without stopping the command.
  if (!post_load(node, resolved)) report_plain(kErrSoundQueueFull, false);
  return 0;
}

// The settings of ids 6 to 13, in the order the sound thread applies them.
void send_settings(ObjectNode* node, const SoundArgs& a) {
  static const struct {
    int id;
    SoundOp op;
  } kOrder[] = {{6, kOpStartPosition}, {7, kOpLoopStart}, {8, kOpLoopEnd}, {9, kOpLoopCount},
                {11, kOpPan},          {12, kOpRate},     {13, kOpNone}};
  for (const auto& s : kOrder) {
    if (!a.given[s.id]) continue;
    // The loop count is also stored in the record as requested_loops before its request is posted,
    // so SOUND_GET id 13 reads it at once.
    if (s.op == kOpLoopCount) {
      std::lock_guard lock(engine_lock());
      record_of(node)->requested_loops = clamp32(a.value[9]);
    }
    send(node, s.op, a.value[s.id]);
  }
}

// Depth first: every sound below is stopped and its record freed before its parent goes.
void delete_subtree(ObjectNode* node) {
  std::vector<ObjectNode*> children;
  {
    std::lock_guard lock(engine_lock());
    // Children are collected under the lock and then deleted without it, because each deletion
    // takes the lock itself and waits on a queued unload.
    for (ObjectNode* c = node->first_child; c; c = c->next) children.push_back(c);
  }
  for (ObjectNode* c : children) delete_subtree(c);
  // The unload is waited for, so the sound thread is done with the record before it is freed.
  if (!node->is_group) send(node, kOpUnload, 0, true);
  std::unique_lock lock(engine_lock());
  // The root is unloaded but kept, along with its record.
  if (node == sound_root()) return;
  auto* record = static_cast<SoundRecord*>(node->payload);
  node->payload = nullptr;
  delete_node(node);
  lock.unlock();
  delete record;  // idle: no voice, no source
}

int64_t level(const SoundRecord& r, bool second) {
  // Returns -1 when there is no voice, when the format is anything other than 8-bit or 16-bit mono
  // or stereo, or when no whole frame can be locked at the cursor.
  if (r.voice < 0) return -1;
  VoiceFormat f = voice_format(r.voice);
  if ((f.channels != 1 && f.channels != 2) || (f.bits != 8 && f.bits != 16)) return -1;
  VoiceRegions regions;
  uint32_t frame = static_cast<uint32_t>(f.block_align());
  if (!voice_lock(r.voice, voice_cursor(r.voice), frame, regions) || regions.first_size < frame)
    return -1;
  const uint8_t* p = regions.first;
  // The second channel is read only for stereo, so a mono sound answers id 21 from its single
  // channel.
  int index = second && f.channels == 2 ? 1 : 0;
  // Reads one sample at the play cursor and returns its magnitude. 8-bit data is unsigned around
  // 128, so byte 64 gives 64. The 16-bit bytes 00 80 give -32768, and so 32768.
  int64_t v = f.bits == 16 ? static_cast<int16_t>(p[index * 2] | (p[index * 2 + 1] << 8))
                           : static_cast<int64_t>(p[index]) - 128;
  voice_unlock(r.voice);
  return v < 0 ? -v : v;
}

SoundAnswer answer(const SoundRecord& r, int id) {
  SoundAnswer a;
  switch (id) {
    case 1:
      a.value = r.format != kFormatNone;
      break;
    case 2:
      a.value = r.audible;
      break;
    case 3:
      // Id 3 is true for each state from kStateFading through kStateStopping.
      a.value = r.state >= kStateFading && r.state <= kStateStopping;
      break;
    case 4:
      a.value = r.paused;
      break;
    case 5:
      a.value = r.volume;
      break;
    case 6:
      a.value = r.pan;
      break;
    case 7:
      a.value = r.rate;
      break;
    case 8:
      a.kind = SoundAnswer::Text;
      a.text.assign(r.file_name, strnlen(r.file_name, sizeof r.file_name));
      break;
    case 9:
      // With no file name the answer is kFormatNone, whatever format holds.
      a.value = r.file_name[0] ? r.format : uint8_t{kFormatNone};
      break;
    case 10:
      a.value = r.start_ms;
      break;
    case 11:
      a.value = r.loop_start_ms;
      break;
    case 12:
      a.value = r.loop_end_ms;
      break;
    case 13:
      a.value = r.requested_loops;
      break;
    case 14:
      a.value = r.passes;
      break;
    case 15:
      // Position in ms from the bytes played: 88,200 bytes at 176,400 bytes per second give 500.
      // With no byte rate the value stays 0, and with no format the answer clears the target.
      if (r.format == kFormatNone)
        a.kind = SoundAnswer::Clear;
      else if (r.stream.bytes_per_second > 0)
        a.value = r.played_bytes * 1000 / r.stream.bytes_per_second;
      break;
    case 16:
      a.value = r.length_ms;
      break;
    case 17:
      a.value = r.stream.channels;
      break;
    case 18:
      a.value = r.stream.bits;
      break;
    case 19:
      a.value = r.stream.rate;
      break;
    case 20:
      a.value = level(r, false);
      break;
    case 21:
      a.value = level(r, true);
      break;
    case 22:
      a.value = r.source_kind;
      break;
    default:
      break;
  }
  return a;
}

}  // namespace

int8_t sound_command(const SoundArgs& a, std::string_view command) {
  // With sound off, SOUND does nothing and succeeds.
  if (!sound_enabled()) return 0;
  int8_t stop = 0;
  ObjectNode* node = find_or_create(a, command, stop);
  if (!node) return stop;
  // The file is loaded before any setting is posted, so every request below reaches the queue
  // after the load.
  if (a.given[2] && load_file(node, a.file) != 0) return -1;
  if (a.given[1]) {
    int32_t volume = 0;
    {
      std::lock_guard lock(engine_lock());
      SoundRecord* r = record_of(node);
      // Only the record's audible flag changes here. The record's unchanged volume is then posted
      // with kOpSetVolume.
      r->audible = a.value[1] != 0 ? 1 : 0;
      volume = r->volume;
    }
    send(node, kOpSetVolume, volume);
  }
  send_settings(node, a);
  // Id 10 becomes a fade target when id 3 is also given, and a direct volume otherwise.
  if (a.given[10]) send(node, a.given[3] ? kOpFadeTarget : kOpSetVolume, a.value[10]);
  if (a.given[3]) {
    // Id 5 gives the value sent with the play or stop, or 0 when it is absent. A play (id 3 equal
    // to 1) is waited for, while any other id 3 value posts a stop that is not waited for.
    int64_t fade = a.given[5] ? a.value[5] : 0;
    if (a.value[3] == 1) {
      send(node, kOpPlay, fade, true);
    } else {
      send(node, kOpStop, fade);
    }
  }
  // Only 1 pauses and every other value sends 0. The request is waited for.
  if (a.given[4]) send(node, kOpPause, a.value[4] == 1 ? 1 : 0, true);
  return 0;
}

int8_t sound_delete(std::string_view path_text) {
  ResolvedPath path;
  if (!resolve(path_text, path)) return -1;
  ObjectNode* node = nullptr;
  {
    std::lock_guard lock(engine_lock());
    node = find_node(sound_root(), path.path, FindMode::Exact, path.is_group);
  }
  // A path that names nothing is not an error: 0 is returned with nothing done.
  if (node) delete_subtree(node);
  return 0;
}

bool sound_get(std::string_view path_text, const bool (&given)[kSoundGetSelectors],
               std::vector<SoundAnswer>& out) {
  out.clear();
  ResolvedPath path;
  if (!resolve(path_text, path)) return false;
  std::lock_guard lock(engine_lock());
  ObjectNode* node = find_node(sound_root(), path.path, FindMode::Exact, path.is_group);
  if (!node) {
    out.push_back({SoundAnswer::Clear, 0, {}});
    return true;
  }
  static const SoundRecord kUntouched;  // a group made at start-up, never given settings
  // A node without a record answers from the default settings.
  const SoundRecord* r = record_of(node) ? record_of(node) : &kUntouched;
  // Ids 1 to 7 answer alone. The first one given is the only answer, and no other id is looked at.
  for (int id = 1; id <= 7; ++id) {
    if (!given[id]) continue;
    out.push_back(answer(*r, id));
    return true;
  }
  // The order decides which answer stays in the variable, since the last one does. 9 comes before
  // 8, so when both are given the file name stays.
  static const int kLater[] = {9, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
  for (int id : kLater) {
    if (given[id]) out.push_back(answer(*r, id));
  }
  return true;
}

}  // namespace zv::sound
