/*
 * Builds the engine's command table once from a compact text form, then answers lookups from it
 * and turns it into file form. Each row holds a code, a name and a space-separated argument list.
 * build parses each word of that list into an ArgSpec with a kind, a role and an optional range
 * check. The entry's position in the list is its argument id. A code with no row keeps a generated
 * UNUSED_<code> name and no arguments. find_command and find_argument compare names while ignoring
 * ASCII case. command_table_file adds a list of C library error texts and an identity key table.
 */
#include "command_table.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "common/command_codes.h"

namespace zv::zvcom {
namespace {

// Argument lists in a compact form, one word per argument id in order:
//   name        integer (kind 0)
//   name:t      text (kind 1)
//   name:r      unevaluated expression (kind 2): the handler evaluates it itself
//   name:v      a variable the command writes into or reads as a whole (kind 0; any type)
//   name:a      integer kind that also accepts a text expression (selectors, "any")
//   -           an id the command does not read (kept so that later ids keep their position)
//   .../N       range check N (see cf::RangeCheck)
struct Row {
  // The table index this row fills; rows may use a named constant or a bare number.
  int code;
  const char* name;
  // Words in id order, in the form described above; an empty string gives a command with no
  // arguments.
  std::string args;
};

// seq("i", 1, 3) gives " i1 i2 i3", and seq("r", 1, 2, ":r") gives " r1:r r2:r". The leading space
// lets the result follow other words directly.
std::string seq(const char* prefix, int from, int to, const char* suffix = "") {
  std::string s;
  // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "literal" + temporary string.
  for (int i = from; i <= to; ++i) (((s += ' ') += prefix) += std::to_string(i)) += suffix;
  return s;
}

// Ids from..to that the command does not read.
std::string gaps(int from, int to) {
  // gaps(11, 23) adds 13 words, one per id from 11 to 23, so the next argument after them gets id
  // 24.
  std::string s;
  for (int i = from; i <= to; ++i) s += " -";
  return s;
}

// Ids come from word positions, so the gaps and seq calls decide each later id. In CALL, label is
// 0, i1..i16 are 1..16, r1..r16 are 17..32 and t1..t16 are 33..48. In THREAD_START, gaps(24, 33)
// puts label at 34. In LAYER_IMAGE, gaps(11, 23) puts texture at 24 and file at 46.
std::vector<Row> rows() {
  return {
      {kCmdNop, "NOP", ""},
      {kCmdLayerImage, "LAYER_IMAGE",
       "path:t number visible/3 alpha/12 x y order saturation/12 tone width/20 height/20" +
           gaps(11, 23) +
           " texture texture_mode gpu_canvas refresh:a x100 y100 scale_x scale_y rot_x rot_y "
           "rot_z origin_x origin_y extra1 extra2 extra3 tex_saturation/12 tex_tone "
           "layer_option fade_name:t fade_level/12 reuse_buffer/3 file:t share:t alpha_mask:t - "
           "mask_level/12 mask_name:t mask_number mask_softness blend_mode - user_value1 "
           "user_value2"},
      {kCmdImageProcess, "IMAGE_PROCESS",
       "a:t b:t c:t d:t a_number b_number c_number d_number - v w text:t x1 y1 x2 y2 width "
       "height x1_100 y1_100 x2_100 y2_100 width100 height100 resize_nearest:a "
       "resize_bilinear:a resize_bicubic:a resize_pool:a resize_filter:a rotate:a "
       "rotate_fixed:a saturation:a tone:a sepia:a draw:a draw_fade:a cross_fade:a stamp37:a "
       "diff_stamp:a compare_stamp:a crop:a margins:a brightness:a threshold:a flip:a mirror:a "
       "mosaic:a blur47:a blur48:a blur49:a blur50:a blur51:a blur52:a scatter:a wave_h:a "
       "wave_v:a wave_hv:a negative:a fill_colour:a fill_alpha:a fill_value:a alpha_fade:a "
       "swirl:a font_slot:a draw_text:a copy_attributes:a copy:a exchange:a exchange_all:a "
       "gpu_draw:a gpu_capture:a"},
      {kCmdLayerDelete, "LAYER_DELETE", "path:t number"},
      {kCmdLayerGet, "LAYER_GET",
       "path:t number exists:a visible:a alpha:a x:a y:a order:a - mask_level:a mask_name:a "
       "mask_softness:a blend_mode:a width:a height:a scale_x:a scale_y:a extra1:a extra2:a "
       "extra3:a tex_mode:a window_colour window_alpha window_test pixel edge user_value1 "
       "user_value2 find_child:a child_count:a child_name:a child_is_group:a n target:v px py"},
      {kCmdClipboardSet, "CLIPBOARD_SET", "go:a text:t"},
      {kCmdClipboardGet, "CLIPBOARD_GET", "go:a target:v"},
      {kCmdCsvRead, "CSV_READ", "file:t target:v"},
      {kCmdCsvCount, "CSV_COUNT", "file:t count:a target:v"},
      {9, "NOP", ""},
      {kCmdInputDialog, "INPUT_DIALOG",
       "caption:t message:t" + gaps(2, 8) +
           " initial:t text_target:v answer:v - ok_cancel:a yes_no:a yes_no_cancel:a input:a "
           "max_chars default_button icon disabled:a extra1:a extra2:a"},
      {kCmdElseIf, "ELSE_IF", "cond next:p"},
      {kCmdEmote, "EMOTE",
       "path:t number value1 value2 value3 transform r1 r2 r3 r4 r5 reset name:t name_mode time "
       "names:v values:v pairs"},
      {kCmdEndProgram, "END_PROGRAM", "restart"},
      {kCmdErrorSwitches, "ERROR_SWITCHES", seq("cmd", 1, 100)},
      {15, "NOP_ARGS", ""},
      {kCmdFileOp, "FILE_OP",
       "file:t file2:t folder:t create_folder:a copy:a delete:a open:a run:a params:t quality "
       "layer:t number bmp:a png:a jpeg:a webp:a preload"},
      {kCmdFileQuery, "FILE_QUERY",
       "folder:t file:t image:t sound:t exists:a size:a program:a target:v"},
      {kCmdMediaWindowOpen, "MEDIA_WINDOW_OPEN", "file:t open x y width height user_value"},
      {kCmdMediaWindowClose, "MEDIA_WINDOW_CLOSE", ""},
      {kCmdMediaWindowGet, "MEDIA_WINDOW_GET",
       "playing:a root_var:a x:a y:a width:a height:a frame:a user_value:a total_frames:a "
       "target:v"},
      {kCmdDefineReal, "DEFINE_REAL", "var:v value:r"},
      {kCmdFontSet, "FONT_SET",
       "slot font face:t antialias colour1/25 colour2/24 gradient/8 orientation/8 blend/3 "
       "size/12 height/12 bold/3"},
      {kCmdFontGet, "FONT_GET",
       "font face:a antialias:a colour1:a colour2:a gradient:a orientation:a blend:a size:a "
       "height:a bold:a count non_japanese_zero:a non_japanese advance:a char_height:a - char:t "
       "target:v"},
      {kCmdFrameRate, "FRAME_RATE", "fps frame_skip/3"},
      {kCmdGoto, "GOTO", "label:t"},
      {kCmdCall, "CALL",
       "label:t" + seq("i", 1, 16) + seq("r", 1, 16, ":r") + seq("t", 1, 16, ":t")},
      {kCmdIf, "IF", "cond next:p end:p"},
      {kCmdBranchEnd, "BRANCH_END", ""},
      {kCmdBlockBreak, "BLOCK_BREAK", "depth"},
      {kCmdBlockContinue, "BLOCK_CONTINUE", "depth"},
      {kCmdBlockEnd, "BLOCK_END", ""},
      {kCmdInputSettings, "INPUT_SETTINGS", "keyboard joystick mouse"},
      {kCmdDefineInt, "DEFINE_INT", "var:v value"},
      {kCmdLabelMark, "LABEL_MARK", ""},
      {kCmdLabelExists, "LABEL_EXISTS", "label:t target:v check:a"},
      {kCmdLet, "LET", "target:v value:r"},
      {kCmdSaveLoad, "SAVE_LOAD", "file:t memory dno var:v layer:t number"},
      {kCmdLoop, "LOOP", "count end:p"},
      {kCmdLoopBreak, "LOOP_BREAK", "depth"},
      {kCmdLoopContinue, "LOOP_CONTINUE", "depth"},
      {kCmdLoopEnd, "LOOP_END", ""},
      {kCmdMath, "MATH",
       "target:v x:r y:r text:t sin:a acos:a sinh:a cos:a asin:a cosh:a tan:a atan:a atan2:a "
       "tanh:a sqrt:a abs:a exp:a log:a log10:a pow:a random:a crc32:a formula:a"},
      {kCmdProjectPoint, "PROJECT_POINT", "ints:v reals:v"},
      {kCmdMenuSet, "MENU_SET", "path:t label:t order shown enabled checked identifier"},
      {kCmdMenuPopup, "MENU_POPUP", "path:t open"},
      {kCmdMenuDelete, "MENU_DELETE", "path:t"},
      {kCmdMenuGet, "MENU_GET",
       "target:v path:t label:a exists:a order:a shown:a enabled:a checked:a identifier:a"},
      {66, "NOP_ARGS", ""},
      {67, "NOP_ARGS", ""},
      {68, "NOP_ARGS", ""},
      {kCmdCursor, "CURSOR",
       "mode/4 timeout/1 wake_move wake_button wake_wheel x y shape hot_x hot_y layer:t"},
      {kCmdMoviePlay, "MOVIE_PLAY", "file:t command x y width height volume/12"},
      {kCmdMovieStop, "MOVIE_STOP", ""},
      {kCmdMovieGet, "MOVIE_GET",
       "playing:a x:a y:a width:a height:a volume:a mpeg_kind:a target:v"},
      {kCmdTheoraPlay, "THEORA_PLAY", "path:t number file:t - width height"},
      {kCmdTheoraStop, "THEORA_STOP", ""},
      {kCmdTheoraGet, "THEORA_GET", "playing:a sample:a height:a volume:a mpeg_kind:a target:v"},
      {76, "NOP_ARGS", ""},
      {77, "NOP", ""},
      {kCmdRegistry, "REGISTRY", "key:t value:t target:v"},
      {kCmdReturn, "RETURN", seq("i", 1, 16) + seq("r", 1, 16, ":r") + seq("t", 1, 16, ":t")},
      {80, "NOP", ""},
      {kCmdTextEnd, "TEXT_END", ""},
      {82, "NOP", ""},
      {83, "NOP", ""},
      {84, "NOP", ""},
      {kCmdSaveWrite, "SAVE_WRITE",
       "file:t memory dno var:v layer:t number int_class1:a int_class2:a int_class3:a "
       "int_class4:a real_class1:a real_class2:a real_class3:a real_class4:a text_class1:a "
       "text_class2:a text_class3:a text_class4:a"},
      {kCmdSaveSlotsClear, "SAVE_SLOTS_CLEAR", ""},
      {88, "NOP_ARGS", ""},
      {kCmdSound, "SOUND",
       "path:t audible/3 file:t play pause fade/1 start/1 loop_start/1 loop_end/1 loop_count/1 "
       "volume/12 pan/14 rate/14 unused13"},
      {kCmdSoundDelete, "SOUND_DELETE", "path:t"},
      {kCmdSoundGet, "SOUND_GET",
       "path:t has_file:a audible:a playing:a paused:a volume:a pan:a rate:a file:a format:a "
       "start:a loop_start:a loop_end:a loop_count:a passes:a position:a length:a channels:a "
       "bits:a sample_rate:a level1:a level2:a source_kind:a target:v"},
      {kCmdDefineStr, "DEFINE_STR", "var:v value:t"},
      {kCmdWindowSize, "WINDOW_SIZE",
       "block_screensaver background_run width/21 height/21 timer1/3 timer2/3 timer3/3 "
       "timer4/3"},
      {kCmdEngineInfo, "ENGINE_INFO",
       "file_name:a file_count:a file_value:a emote_loaded:a index target:v"},
      {kCmdThreadStart, "THREAD_START",
       "path:t run1 run2 order" + seq("i", 1, 10) + seq("r", 1, 10) + gaps(24, 33) +
           " label:t state:t - now:a"},
      {kCmdThreadDelete, "THREAD_DELETE", "path:t"},
      {kCmdThreadGet, "THREAD_GET",
       "path:t target:v exists:a run1:a run2:a order:a file_name:a file_number:a line:a "
       "outer_file_name:a outer_file_number:a outer_line:a text_word1:a text_word2:a - - "
       "block_depth:a call_depth:a loop_depth:a state:a"},
      {kCmdTextFileLines, "TEXT_FILE_LINES", "file:t target:v clear:a"},
      {99, "NOP_ARGS", ""},
      {kCmdTrayIcon, "TRAY_ICON", "show tip:t layer:t menu:t"},
      {101, "NOP_ARGS", ""},
      {kCmdArray, "ARRAY",
       "source:v dest:v delete_chars:a substring:a position count - upper:a upper_mb:a lower:a "
       "lower_mb:a to_wide:a to_narrow:a resize insert delete reinit:a int_class1:a "
       "int_class2:a int_class3:a int_class4:a real_class1:a real_class2:a real_class3:a "
       "real_class4:a text_class1:a text_class2:a text_class3:a text_class4:a"},
      {kCmdVarInfo, "VAR_INFO",
       "var:v target:v type:a wide:a dims:a dim1:a dim2:a dim3:a dim4:a dim5:a dim6:a dim7:a "
       "dim8:a length:a find:a smallest:a char_code:a int_value real_value:r text_value:t "
       "start end"},
      {kCmdWait, "WAIT", "frames ms"},
      {kCmdWindowDisplay, "WINDOW_DISPLAY",
       "window/28 title:t alpha visible/3 x y stacking/5 width height client_width "
       "client_height foreground maximise_box fullscreen/3 minimise/4 toggle_maximise:a "
       "maximise_allowed minimise_allowed close_mode flash_ms flash_count layer_set:t menu:t "
       "shape:t drag_mask:t resizable/3"},
      {kCmdWindowHide, "WINDOW_HIDE", "window/28"},
      {kCmdWindowGet, "WINDOW_GET",
       "window/28 target:v exists:a alpha:a visible:a active:a title:a x:a y:a - width:a "
       "height:a client_width:a client_height:a display:a fullscreen:a maximised:a "
       "minimised:a"},
      {kCmdTextAppend, "TEXT_APPEND", "text:r"},
      {kCmdLayerSheet, "LAYER_SHEET", "path:t number file:t entry"},
      {kCmdLayerSheetFree, "LAYER_SHEET_FREE", "path:t number"},
      {kCmdLayerSheetInfo, "LAYER_SHEET_INFO",
       "path:t number target:v count:a value4:a value5:a value6:a"},
      {kCmdTextValue, "TEXT_VALUE", "value:r"},
      {kCmdSystemCall, "SYSTEM_CALL", "sub target:v n1 n2 n3 n4" + gaps(6, 21) + " t1:t t2:t t3:t"},
  };
}

// The table is first filled so that every code from 0 to kCommandCount-1 has an entry; rows then
// overwrite the name and append arguments. Each word is handled in a fixed order: the "/N" suffix
// comes off first, then ":k", so "fade_level/12" gives an integer with check 12. Letter t gives
// Text/Value, r gives Raw/Value, p or a bare "-" gives PassThrough/Internal, v gives Int/Variable,
// a gives Int/Any, and no letter gives Int/Value.
std::vector<CommandSpec> build() {
  std::vector<CommandSpec> table(cf::kCommandCount);
  for (int c = 0; c < cf::kCommandCount; ++c) {
    // Large enough for "UNUSED_" followed by the decimal digits of any code in the table.
    char name[32];
    std::snprintf(name, sizeof name, "UNUSED_%d", c);
    table[c].code = c;
    table[c].name = name;
  }
  for (const Row& r : rows()) {
    CommandSpec& s = table[r.code];
    s.name = r.name;
    std::istringstream in(r.args);
    std::string w;
    while (in >> w) {
      ArgSpec a;
      size_t slash = w.find('/');
      if (slash != std::string::npos) {
        // The number after the slash becomes the range check. A word without a slash keeps
        // ArgSpec's default check.
        a.check = static_cast<uint8_t>(std::stoi(w.substr(slash + 1)));
        w.erase(slash);
      }
      size_t colon = w.find(':');
      // With no colon the letter is taken as 'i', which the kind and role choices below treat as a
      // plain integer.
      char k = colon == std::string::npos ? 'i' : w[colon + 1];
      if (colon != std::string::npos) w.erase(colon);
      // This test runs after both suffixes are stripped, so only a bare "-" becomes a placeholder.
      if (w == "-") {
        w = "_";
        // The placeholder name is "_" plus this argument's id; the dash at id 8 of IMAGE_PROCESS
        // becomes "_8". The name is unique within the command, and find_argument never matches it
        // because its role is Internal.
        w += std::to_string(s.args.size());
        k = 'p';
      }
      a.kind = k == 't'   ? cf::kKindText
               : k == 'r' ? cf::kKindRaw
               : k == 'p' ? cf::kKindPassThrough
                          : cf::kKindInt;
      a.role = k == 'v'   ? ArgRole::Variable
               : k == 'a' ? ArgRole::Any
               : k == 'p' ? ArgRole::Internal
                          : ArgRole::Value;
      a.name = w;
      s.args.push_back(a);
    }
  }
  return table;
}

// Compares for equality while folding only ASCII a-z to upper case, so "layer_image" matches
// "LAYER_IMAGE". Other bytes, including multi-byte text, must match exactly.
bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Built on the first call; a function-local static is initialised once, even with concurrent first
// calls.
const std::vector<CommandSpec>& command_specs() {
  static const std::vector<CommandSpec> table = build();
  return table;
}

// Scans in code order and returns the first match. Several codes share the names NOP and NOP_ARGS,
// so "nop" gives 0, the lowest code with that name. An unknown name gives -1.
int find_command(std::string_view name) {
  for (const CommandSpec& s : command_specs())
    if (same(s.name, name)) return s.code;
  return -1;
}

int find_argument(int code, std::string_view name) {
  // The code indexes the table directly, so it must lie in 0 to kCommandCount-1.
  const CommandSpec& s = command_specs()[code];
  // The result is the argument's position, which is its id. Internal entries (bare "-" and ":p"
  // words) are skipped, so ELSE_IF's "next" gives -1.
  for (size_t i = 0; i < s.args.size(); ++i)
    if (s.args[i].role != ArgRole::Internal && same(s.args[i].name, name))
      return static_cast<int>(i);
  return -1;
}

// Writes one CommandDef per code in code order, UNUSED entries included. Only each argument's
// name, kind and check go into the file; the role stays in the compiler.
cf::CommandTableFile command_table_file() {
  cf::CommandTableFile f;
  for (const CommandSpec& s : command_specs()) {
    cf::CommandDef d;
    d.name = s.name;
    for (const ArgSpec& a : s.args) d.args.push_back({a.name, a.kind, a.check});
    f.commands.push_back(std::move(d));
  }
  // The C library's error texts by error number (0 to 36), as the save commands show them.
  f.lib_errors = {"No error",
                  "Operation not permitted",
                  "No such file or directory",
                  "No such process",
                  "Interrupted function call",
                  "Input/output error",
                  "No such device or address",
                  "Arg list too long",
                  "Exec format error",
                  "Bad file descriptor",
                  "No child processes",
                  "Resource temporarily unavailable",
                  "Not enough space",
                  "Permission denied",
                  "Bad address",
                  "Unknown error",
                  "Resource device",
                  "File exists",
                  "Improper link",
                  "No such device",
                  "Not a directory",
                  "Is a directory",
                  "Invalid argument",
                  "Too many open files in system",
                  "Too many open files",
                  "Inappropriate I/O control operation",
                  "Unknown error",
                  "File too large",
                  "No space left on device",
                  "Invalid seek",
                  "Read-only file system",
                  "Too many links",
                  "Broken pipe",
                  "Domain error",
                  "Result too large",
                  "Unknown error",
                  "Resource deadlock avoided"};
  // Key table: entry i is the key code behind key slot i. Slots follow the key codes themselves
  // (slot i = key code i), so a script reads the state of key code k as $150 + k for k <= 128.
  for (int i = 0; i < cf::kKeyTableSize; ++i) f.key_table[i] = static_cast<uint8_t>(i);
  return f;
}

}  // namespace zv::zvcom
