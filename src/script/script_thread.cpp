/*
 * Holds the per-thread state of the script interpreter and how it is attached to script object
 * nodes. Block, call and loop stacks are allocated on first access. Information about instruction
 * files is reached only through the installable ScriptFileHooks, and create_script_roots installs
 * the destroy and running callbacks for the script tree before giving SYSTEM its protected thread.
 * A thread's stacks and position can be written to a text of letters a to p and read back;
 * restoring parses everything into locals and checks it first, so a bad text leaves the thread as
 * it was.
 */
#include "script/script_thread.h"

#include <new>

#include "common/cp932.h"
#include "core/error_codes.h"
#include "core/errors.h"

namespace zv {

// Resets counts, values and the given mask together, so no stale value outlives a new set of
// parameters.
void ParamSet::clear() {
  int_count = real_count = text_count = 0;
  ints.fill(0);
  reals.fill(0.0);
  for (auto& t : texts) t.clear();
  given = 0;
}

// Each stack is allocated on first access, and indices wrap modulo kStackLimit, so index
// kStackLimit reaches slot 0.
BlockFrame& ScriptThread::block(int i) {
  if (!blocks) blocks = std::make_unique<std::array<BlockFrame, kStackLimit>>();
  return (*blocks)[static_cast<size_t>(i) % kStackLimit];
}
CallFrame& ScriptThread::call(int i) {
  if (!calls) calls = std::make_unique<std::array<CallFrame, kStackLimit>>();
  return (*calls)[static_cast<size_t>(i) % kStackLimit];
}
LoopFrame& ScriptThread::loop(int i) {
  if (!loops) loops = std::make_unique<std::array<LoopFrame, kStackLimit>>();
  return (*loops)[static_cast<size_t>(i) % kStackLimit];
}

void ScriptThread::clear_params() {
  int_params.fill(0);
  real_params.fill(0.0);
  for (auto& t : text_params) t.clear();
}

// Clears the scheduler's current thread before freeing it, so current_thread never points to a
// deleted thread.
void destroy_script_payload(ObjectNode& node) {
  auto* t = static_cast<ScriptThread*>(node.payload);
  if (scheduler().current_thread == t) scheduler().current_thread = nullptr;
  delete t;
  node.payload = nullptr;
}

namespace {
bool running_within(const ObjectNode* subtree) {
  return node_within(scheduler().current_node, subtree);
}
}  // namespace

int create_script_roots() {
  // Callbacks are installed on every call, before the roots are created.
  set_payload_destroy(TreeKind::Scripts, destroy_script_payload);
  set_running_check(running_within);
  ObjectNode* root = object_tree(TreeKind::Scripts).root;
  if (!root) {
    if (int r = create_object_roots()) return r;
    root = object_tree(TreeKind::Scripts).root;
  }
  ObjectNode* system = find_node(root, "SYSTEM");
  if (!system) {
    report_plain(kErrEmptyPath, true);
    return kErrEmptyPath;
  }
  // An existing payload is kept, so calling this again leaves SYSTEM's thread as it is.
  if (system->payload) return 0;
  ScriptThread* t = attach_thread(*system);
  if (!t) return kErrOutOfMemory;
  // Marks SYSTEM's thread as protected.
  t->is_protected = 1;
  return 0;
}

// Overwrites node.payload; create_script_roots calls it only when the node has no payload yet.
ScriptThread* attach_thread(ObjectNode& node) {
  auto* t = new (std::nothrow) ScriptThread;
  if (!t) {
    report(kErrOutOfMemory, true);
    return nullptr;
  }
  node.payload = t;
  return t;
}

SchedulerState g_scheduler_state;

ScriptFileHooks g_script_file_hooks;

// With no hook installed there are no files, so file names come back empty and switch_thread_file
// reports kErrCompiledFile.
int script_file_count() {
  auto& h = script_file_hooks();
  return h.file_count ? h.file_count() : 0;
}

std::string_view script_file_name(int file_no) {
  auto& h = script_file_hooks();
  // Out-of-range numbers give an empty name instead of calling the hook.
  if (!h.file_name || file_no < 0 || file_no >= script_file_count()) return {};
  return h.file_name(file_no);
}

uint32_t thread_line(const ScriptThread& t, int32_t ip) {
  auto& h = script_file_hooks();
  if (!h.line_of || ip < 0 || ip >= t.ip_limit) return 0;
  return h.line_of(t, ip);
}

bool switch_thread_file(ScriptThread& t, int file_no) {
  // The early return skips the hook when the thread already has this file loaded.
  if (t.file && t.file_no == file_no) return true;
  auto& h = script_file_hooks();
  if (file_no < 0 || file_no >= script_file_count() || !h.switch_file) {
    report(kErrCompiledFile, true);
    return false;
  }
  return h.switch_file(t, file_no);
}

// ---- Thread state text ----

namespace {

// Every state text must begin with these bytes; restore_thread_state rejects anything else.
constexpr char kMark[] = "abacadaeafagahai";  // the bytes 1 to 8

// Writes one letter per nibble, most significant first, with 'a' for 0 and 'p' for 15: 0x1F in two
// digits is "bp".
void put_hex(std::string& out, uint64_t v, int digits) {
  for (int i = digits - 1; i >= 0; --i)
    out.push_back(static_cast<char>('a' + ((v >> (4 * i)) & 15)));
}

// Reads fixed-width letter fields and clears ok on a short text, a letter outside a to p, or an
// out-of-range value; callers check ok instead of each read.
struct StateReader {
  std::string_view text;
  size_t pos = 0;
  bool ok = true;

  uint64_t hex(int digits) {
    // Checking the remaining length first means a short text sets ok instead of reading past the
    // end.
    if (text.size() - pos < static_cast<size_t>(digits)) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
      char c = text[pos++];
      if (c < 'a' || c > 'p') ok = false;
      v = (v << 4) | static_cast<uint64_t>((c - 'a') & 15);
    }
    return v;
  }
  // Depths may equal kStackLimit but not exceed it.
  uint8_t depth() {
    uint64_t d = hex(2);
    if (d > kStackLimit) ok = false;
    return static_cast<uint8_t>(d);
  }
  int32_t index() {
    uint64_t v = hex(8);
    // Only values up to INT32_MAX are accepted, so a position written from a negative ip fails to
    // restore.
    if (v > 0x7FFFFFFFu) ok = false;
    return static_cast<int32_t>(v);
  }
};

bool names_match(std::string_view a, std::string_view b) {
  // Only the first 262 bytes of each name are compared.
  constexpr size_t kCompared = 262;
  a = a.substr(0, std::min(a.size(), kCompared));
  b = b.substr(0, std::min(b.size(), kCompared));
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    size_t n = cp932_char_len(a, i);
    for (size_t k = 0; k < n; ++k) {
      char x = a[i + k], y = b[i + k];
      // Only single-byte ASCII letters are folded to lower case; both bytes of a double-byte CP932
      // character must match exactly.
      if (n == 1 && x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (n == 1 && y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
      if (x != y) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

std::string thread_state_text(const ScriptThread& t) {
  std::string out = kMark;
  // The const_cast is there because block, call and loop allocate their stacks on first access.
  auto& th = const_cast<ScriptThread&>(t);
  put_hex(out, t.block_depth, 2);
  for (int i = 0; i < t.block_depth; ++i) {
    const BlockFrame& f = th.block(i);
    put_hex(out, f.loop_depth, 2);
    put_hex(out, static_cast<uint32_t>(f.open_ip), 8);
    put_hex(out, static_cast<uint32_t>(f.end_ip), 8);
  }
  put_hex(out, t.call_depth, 2);
  for (int i = 0; i < t.call_depth; ++i) {
    const CallFrame& f = th.call(i);
    put_hex(out, f.ret_block_depth, 2);
    put_hex(out, f.ret_loop_depth, 2);
    put_hex(out, static_cast<uint32_t>(f.ret_ip), 8);
    put_hex(out, f.ret_file, 8);
  }
  put_hex(out, t.loop_depth, 2);
  for (int i = 0; i < t.loop_depth; ++i) {
    const LoopFrame& f = th.loop(i);
    put_hex(out, f.block_depth, 2);
    put_hex(out, static_cast<uint32_t>(f.body_ip), 8);
    put_hex(out, static_cast<uint32_t>(f.end_ip), 8);
    // Counters keep all 64 bits so that long-running loops survive a save.
    put_hex(out, static_cast<uint64_t>(f.counter), 16);
    put_hex(out, static_cast<uint64_t>(f.count), 16);
  }
  put_hex(out, t.text_block[0], 8);
  put_hex(out, static_cast<uint32_t>(t.ip), 8);
  std::string_view name = script_file_name(t.file_no);
  // The name is prefixed with its byte length in 8 letters, so the reader knows exactly where it
  // ends.
  put_hex(out, name.size(), 8);
  out.append(name);
  return out;
}

// Returns 0 on success, otherwise the reported error code; t changes only after every check has
// passed.
int restore_thread_state(ScriptThread& t, std::string_view text, std::string_view command_name) {
  if (text.substr(0, sizeof(kMark) - 1) != kMark) {
    report(kErrCompiledFile, true);
    return kErrCompiledFile;
  }
  StateReader r{text, sizeof(kMark) - 1};
  int file_count = script_file_count();
  // Frames go into local arrays first and are copied into t only at the end.
  std::array<BlockFrame, kStackLimit> blocks;
  std::array<LoopFrame, kStackLimit> loops;
  struct CallReturn {
    uint8_t block_depth, loop_depth;
    int32_t ip;
    uint16_t file;
  };
  std::array<CallReturn, kStackLimit> calls{};

  uint8_t block_depth = r.depth();
  for (int i = 0; r.ok && i < block_depth; ++i) {
    blocks[i].loop_depth = static_cast<uint8_t>(r.hex(2));
    blocks[i].open_ip = r.index();
    blocks[i].end_ip = r.index();
  }
  // After a failure, later depths read as 0, so no further frames are parsed.
  uint8_t call_depth = r.ok ? r.depth() : 0;
  for (int i = 0; r.ok && i < call_depth; ++i) {
    calls[i].block_depth = static_cast<uint8_t>(r.hex(2));
    calls[i].loop_depth = static_cast<uint8_t>(r.hex(2));
    calls[i].ip = r.index();
    uint64_t file = r.hex(8);
    // A return file number must be below the current file count.
    if (file >= static_cast<uint64_t>(file_count)) r.ok = false;
    calls[i].file = static_cast<uint16_t>(file);
    if (calls[i].block_depth > kStackLimit || calls[i].loop_depth > kStackLimit) r.ok = false;
  }
  uint8_t loop_depth = r.ok ? r.depth() : 0;
  for (int i = 0; r.ok && i < loop_depth; ++i) {
    loops[i].block_depth = static_cast<uint8_t>(r.hex(2));
    loops[i].body_ip = r.index();
    loops[i].end_ip = r.index();
    loops[i].counter = static_cast<int64_t>(r.hex(16));
    loops[i].count = static_cast<int64_t>(r.hex(16));
  }
  // Saved depths are checked only after all frames are read; each must stay within kStackLimit.
  for (int i = 0; r.ok && i < block_depth; ++i) {
    if (blocks[i].loop_depth > kStackLimit) r.ok = false;
  }
  for (int i = 0; r.ok && i < loop_depth; ++i) {
    if (loops[i].block_depth > kStackLimit) r.ok = false;
  }
  uint32_t text_word = r.ok ? static_cast<uint32_t>(r.hex(8)) : 0;
  int32_t ip = r.ok ? r.index() : 0;
  uint64_t name_len = r.ok ? r.hex(8) : 0;
  // The stated name length must fit in what is left of the text.
  if (r.ok && name_len > text.size() - r.pos) r.ok = false;
  if (!r.ok) {
    report(kErrCompiledFile, true);
    return kErrCompiledFile;
  }
  std::string_view name = text.substr(r.pos, name_len);
  // Trailing bytes after the name make the text invalid.
  if (r.pos + name_len != text.size()) {
    report(kErrCompiledFile, true);
    return kErrCompiledFile;
  }
  int file_no = -1;
  // The file is found by name rather than by the saved number, using names_match.
  for (int n = 0; n < file_count; ++n) {
    if (names_match(script_file_name(n), name)) {
      file_no = n;
      break;
    }
  }
  if (file_no < 0) {
    report(kErrUnknownScript, true, {command_name, name});
    return kErrUnknownScript;
  }
  // The position must lie inside the file it names; the thread keeps its old state otherwise.
  ScriptThread probe;
  // The probe starts from t's current file so that switch_thread_file can skip reloading it, and
  // it may load the named file without touching t.
  probe.file = t.file;
  probe.file_no = t.file_no;
  probe.ip_limit = t.ip_limit;
  if (!switch_thread_file(probe, file_no))
    return first_error_code() ? first_error_code() : kErrCompiledFile;
  if (ip >= probe.ip_limit) {
    report(kErrCompiledFile, true);
    return kErrCompiledFile;
  }
  // The probe has passed every check, so its file and the parsed stacks are copied into t.
  t.file = probe.file;
  t.file_no = probe.file_no;
  t.ip_limit = probe.ip_limit;
  t.ip = ip;
  t.text_block[0] = text_word;
  t.block_depth = block_depth;
  // Writing through block, call and loop allocates t's stacks if they are missing.
  for (int i = 0; i < block_depth; ++i) t.block(i) = blocks[i];
  t.call_depth = call_depth;
  for (int i = 0; i < call_depth; ++i) {
    CallFrame& f = t.call(i);
    f.ret_block_depth = calls[i].block_depth;
    f.ret_loop_depth = calls[i].loop_depth;
    f.ret_ip = calls[i].ip;
    f.ret_file = calls[i].file;
  }
  t.loop_depth = loop_depth;
  for (int i = 0; i < loop_depth; ++i) t.loop(i) = loops[i];
  return 0;
}

}  // namespace zv
