// The compiled script files under zvbin/: constants, record layouts, the instruction-file cipher
// and the script-key derivation. The compiler writes these files (compiled_writers.h) and the
// engine and the tools read them (compiled_files.h); both sides use this one header so the layouts
// cannot drift apart.
//
// All integers are little-endian. Every file starts with a 4-byte kind tag and a 32-bit version;
// the engine checks only the version of zvt.zbn. Texts are CP932 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_codes.h"
#include "common/hash.h"

namespace zv::cf {

// ---- File names (relative to the game folder, engine form with backslashes) ----
inline constexpr const char* kDir = "zvbin";
inline constexpr const char* kCommandTableFile = "zvbin\\zvc.zbn";
inline constexpr const char* kScriptSetFile = "zvbin\\zvt.zbn";
inline constexpr const char* kScriptListFile = "zvbin\\zvt_list.zbn";
inline constexpr const char* kLabelFile = "zvbin\\zvl.zbn";
inline constexpr const char* kVariableFile = "zvbin\\zvv.zbn";
inline constexpr const char* kErrorTextFile = "zvbin\\zve.zbn";
inline constexpr const char* kConfigFile = "zvbin\\zvcfg.zbn";

// Base name of script file n's instruction file: "zvt00012.zbn".
inline std::string instruction_file_name(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "zvt%05d.zbn", n);
  return buf;
}

// ---- Kind tags (never examined by the engine) and versions ----
inline constexpr std::array<uint8_t, 4> kTagCommandTable = {'Z', 'V', 'C', 'T'};
inline constexpr std::array<uint8_t, 4> kTagScriptSet = {'Z', 'V', 'T', 'S'};
inline constexpr std::array<uint8_t, 4> kTagScriptList = {'Z', 'V', 'T', 'L'};
inline constexpr std::array<uint8_t, 4> kTagInstructions = {'Z', 'V', 'T', 'I'};
inline constexpr std::array<uint8_t, 4> kTagLabels = {'Z', 'V', 'L', 'B'};
inline constexpr std::array<uint8_t, 4> kTagVariables = {'Z', 'V', 'V', 'R'};
inline constexpr std::array<uint8_t, 4> kTagErrorTexts = {'Z', 'V', 'E', 'T'};
inline constexpr std::array<uint8_t, 4> kTagConfig = {'Z', 'V', 'C', 'F'};
inline constexpr uint32_t kScriptSetVersion = 555;  // the only version the engine checks
inline constexpr uint32_t kFormatVersion = 1;       // every other file

// ---- Command table (zvc.zbn) ----
inline constexpr int kCommandCount = 121;  // codes 0 to 120
inline constexpr int kCommandTableHeaderSize = 16;
inline constexpr int kLibraryErrorTextCount = 37;  // C-library error texts 0 to 36
inline constexpr int kKeyTableSize = 256;
inline constexpr int kMaxArgumentId = 99;  // ids 100 and above cannot be addressed

enum ArgKind : uint8_t { kKindInt = 0, kKindText = 1, kKindRaw = 2, kKindPassThrough = 3 };

// Range checks 0 to 28 (the argument decoder applies them to the decoded integer).
enum RangeCheck : uint8_t {
  kCheckNone = 0,
  kCheckNonNegative = 1,
  kCheckPositive = 2,
  kCheck0To1 = 3,
  kCheck0To2 = 4,
  kCheck0To3 = 5,
  kCheck1To3 = 6,
  kCheck0To4 = 7,
  kCheck0To8 = 8,
  kCheck1To8 = 9,
  kCheck0To15 = 10,
  kCheck0To18 = 11,
  kCheck0To256 = 12,
  kCheck1To256 = 13,
  kCheck0To512 = 14,
  kCheck0To1024 = 15,
  kCheck1To1024 = 16,
  kCheck128To1024 = 17,
  kCheck0To2048 = 18,
  kCheck1To2048 = 19,
  kCheck0To8192 = 20,
  kCheck1To8192 = 21,
  kCheck16To8192 = 22,
  kCheck128To8192 = 23,
  kCheckColourOrMinus1 = 24,  // -1 to 0xFFFFFF
  kCheckColour = 25,          // 0 to 0xFFFFFF
  kCheckScreenX = 26,         // 0 to window 0's width - 1
  kCheckScreenY = 27,         // 0 to window 0's height - 1
  kCheckWindowIndex = 28,     // 0 to 3, with its own error codes
  kCheckCount = 29,
};

// Bounds of checks 3 to 23, indexed by check - 3.
struct CheckRange {
  int32_t min;
  int32_t max;
};
inline constexpr CheckRange kCheckRanges[21] = {
    {0, 1},      {0, 2},    {0, 3},    {1, 3},    {0, 4},    {0, 8},     {1, 8},
    {0, 15},     {0, 18},   {0, 256},  {1, 256},  {0, 512},  {0, 1024},  {1, 1024},
    {128, 1024}, {0, 2048}, {1, 2048}, {0, 8192}, {1, 8192}, {16, 8192}, {128, 8192}};

struct ArgDef {
  std::string name;
  uint8_t kind = kKindInt;
  uint8_t check = kCheckNone;
};
struct CommandDef {
  std::string name;
  std::vector<ArgDef> args;  // position = argument id
};
struct CommandTableFile {
  std::vector<CommandDef> commands;     // command code = position
  std::vector<std::string> lib_errors;  // written as exactly 37 texts (missing ones empty)
  std::array<uint8_t, kKeyTableSize> key_table{};
};

// Command codes: common/command_codes.h.

// ---- Instruction files (zvt%05d.zbn) ----
inline constexpr int kInstrHeaderSize = 32;
inline constexpr int kInstrRecordSize = 4;
inline constexpr int kArgRecordSize = 12;
inline constexpr int kLineRecordSize = 4;

struct InstrRecord {
  uint8_t code = 0;
  uint8_t arg_count = 0;
  uint16_t param_word = 0;  // parameter counts of CALL and RETURN
};

// Evaluator selectors of an argument record: which entry reads the expression.
enum Selector : uint8_t { kSelInt = 1, kSelReal = 2, kSelTextInt = 3, kSelTextReal = 4 };

// Operator codes of an argument record (how a value combines with the stored one).
enum AssignOp : uint8_t {
  kOpSet = 0,
  kOpAdd = 1,
  kOpSub = 2,
  kOpMul = 3,
  kOpDiv = 4,
  kOpMod = 5,
  kOpAnd = 6,
  kOpOr = 7,
  kOpXor = 8,
};

struct ArgRecord {
  uint8_t id = 0;
  uint8_t spare = 0;  // not examined by the engine
  uint8_t selector = kSelInt;
  uint8_t op = kOpSet;
  uint32_t length = 0;  // expression length in section C; jump targets live here too
  uint32_t offset = 0;  // expression offset from the start of section C
};

// Jump targets resolved while loading (GOTO's first record) carry this bias in the length field.
inline constexpr uint32_t kResolvedLabelBias = 0x10000000;
// Parameter counts announced by CALL and RETURN: up to 31 of a kind fit the word, 16 are kept.
inline constexpr int kMaxParamsPerKind = 16;
inline constexpr int kCallIntIdBase = 1;    // CALL: integer parameter i (1..16) is id i
inline constexpr int kCallRealIdBase = 17;  // real parameter i is id 16 + i
inline constexpr int kCallTextIdBase = 33;  // text parameter i is id 32 + i
inline constexpr int kReturnIntIdBase = 0;  // RETURN: integer result i is id i - 1
inline constexpr int kReturnRealIdBase = 16;
inline constexpr int kReturnTextIdBase = 32;

// Packs three 5-bit counts into the parameter-count word: integers in bits 3-7, texts in bits
// 9-13, reals split as (bits 0-2) * 4 + bits 14-15.
inline uint16_t pack_param_word(unsigned ints, unsigned reals, unsigned texts) {
  unsigned w = ((ints & 31u) << 3) | ((texts & 31u) << 9) | (((reals & 31u) >> 2) & 7u) |
               ((reals & 3u) << 14);
  return static_cast<uint16_t>(w);
}
inline void unpack_param_word(uint16_t w, unsigned& ints, unsigned& reals, unsigned& texts) {
  ints = (w >> 3) & 31u;
  reals = (w & 7u) * 4 + ((w >> 14) & 3u);
  texts = (w >> 9) & 31u;
}

// Instructions that came from included files: section D may continue after the line table with a
// source table naming those files, so that reports show the included file with its own line.
// Layout: the tag, a u16 name count N, N names (u16 length and CP932 bytes, the path the compiler
// resolved), then a u16 per instruction: 0 the script file itself, i (1..N) name i. Written only
// when an include produced instructions; readers that do not know it see only the line table.
inline constexpr std::array<uint8_t, 4> kTagSourceTable = {'Z', 'V', 'S', 'R'};

struct InstructionFile {
  std::vector<InstrRecord> instrs;
  std::vector<ArgRecord> args;       // all instructions' argument records in instruction order
  std::vector<uint8_t> exprs;        // section C
  std::vector<uint32_t> lines;       // section D: one source line per instruction
  std::vector<std::string> sources;  // included files (CP932); empty: no source table
  std::vector<uint16_t> source_of;   // per instruction when sources is not empty
};

// ---- Expression byte code: operator records {code u8, operand length u16, operand} ----
inline constexpr int kExprRecordHeader = 3;
enum ExprOp : uint8_t {
  kExInt8 = 'B',
  kExInt16 = 'W',
  kExInt32 = 'I',
  kExInt64 = 'L',
  kExReal = 'F',
  kExText = 'M',
  kExVar = 'H',
  kExIndexOpen = 'V',
  kExIndexClose = ')',
  kExWholeVar = 'v',
  kExComma = ',',
  kExNeg = 'R',
  kExToText = 's',
  kExToNumber = 'i',
  kExAdd = '+',
  kExSub = '-',
  kExMul = '*',
  kExDiv = '/',
  kExMod = '%',
  kExEq = '=',
  kExNe = '!',
  kExGt = '>',
  kExLt = '<',
  kExGe = 'Z',
  kExLe = 'S',
  kExLogAnd = '&',
  kExLogOr = '|',
  kExBitAnd = 'A',
  kExBitOr = 'O',
  kExBitXor = '^',
};
// Reference-kind bytes of H, V and v.
inline constexpr uint8_t kRefValue = 0;     // any other byte: push the value
inline constexpr uint8_t kRefKind1 = 0x60;  // grave accent
inline constexpr uint8_t kRefKind2 = 0x23;  // '#'
// What one evaluation may hold: stack entries, text slots (one per text pushed, none freed before
// the end) and open index lists. The compiler refuses expressions past them.
inline constexpr int kEvalStackSize = 1024;
inline constexpr int kEvalTextSlots = 1023;
inline constexpr int kEvalIndexDepth = 32;

// ---- Labels (zvl.zbn) ----
inline constexpr int kLabelHeaderSize = 12 + 256 * 4;  // 1036
inline constexpr int kMaxLabelName = 255;
struct LabelDef {
  std::string name;
  uint32_t instr = 0;
  uint16_t file = 0;
  uint8_t block_depth = 0;
  uint8_t loop_depth = 0;
};
inline uint32_t label_hash(std::string_view name) {
  return murmur2(name);
}

// ---- Variables (zvv.zbn) ----
enum VarScope : uint8_t { kScopeGlobal = 1, kScopeFile = 2, kScopeGlobal2 = 3 };
enum VarType : uint8_t { kTypeInt = 1, kTypeReal = 2, kTypeText = 3 };
inline constexpr int kMaxDims = 8;
inline constexpr int kFirstUserVariable = 1000;
struct VariableDef {
  uint8_t scope = kScopeGlobal;
  uint8_t var_class = 1;
  uint16_t file = 0;
  uint16_t number = 0;
  uint8_t type = kTypeInt;
  std::vector<uint32_t> dims;  // empty for a scalar
  int64_t int_init = 0;
  double real_init = 0.0;
  std::string text_init;  // a text expression (operator records), not the text itself
};

// ---- Script set and list ----
struct ScriptSetFile {
  uint32_t version = kScriptSetVersion;
  uint32_t highest_variable = 0;
  uint32_t compiler_value = 0;  // readable by scripts
};
struct ScriptListEntry {
  uint32_t number = 0;
  std::string name;  // the source path as the author wrote it
  uint32_t value = 0;
};

// ---- Error texts (zve.zbn) ----
inline constexpr int kMaxErrorTexts = 256;
struct ErrorTextEntry {
  uint32_t code = 0;
  std::string text;  // printf format, CP932
};

// ---- Project configuration (zvcfg.zbn) ----
inline constexpr int kConfigHeaderSize = 78;
inline constexpr int kMaxCaption = 128;
struct ProjectConfig {
  int32_t width = 800;
  int32_t height = 600;
  uint32_t show_window = 1;
  std::array<uint8_t, 8> image_ext_order{1, 2, 3, 4,
                                         5, 6, 0, 0};  // 1 png 2 bmp 3 jpg 4 gif 5 psb 6 webp
  std::array<uint8_t, 4> sound_ext_order{1, 2, 0, 0};  // 1 ogg 2 wav
  uint32_t threaded_frames = 0;
  uint32_t debug_mode = 0;
  uint32_t sound = 1;
  uint32_t resizable = 0;
  uint32_t window_frame = 1;
  uint32_t unused60 = 0;
  uint32_t loose_first_dev = 1;
  uint32_t loose_first_packed = 0;
  std::string caption;  // CP932
};

// ---- Cipher and script key ----
using ScriptKey = std::array<uint8_t, 4>;

// CRC-32 of the title identifier's bytes, stored big-endian.
inline ScriptKey script_key(std::string_view title_id) {
  uint32_t c = crc32(title_id);
  return {static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16),
          static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

// XORs one section in place; byte i of the section takes key byte i mod 4 (each section starts
// again at key byte 0). Applying it twice restores the data.
inline void xor_section(uint8_t* data, size_t size, const ScriptKey& key) {
  for (size_t i = 0; i < size; ++i) data[i] ^= key[i & 3];
}

}  // namespace zv::cf
