#include "text/font_list.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/cp932.h"
#include "text/font_calls.h"

namespace zv {
namespace {

// CP932 spellings of the face names games ask for, and the families that stand in for them.
struct Alias {
  const char* name;
  const char* family;
};
constexpr Alias kAliases[] = {
    {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", "IPAGothic"},  // ＭＳ ゴシック
    {"\x95\x57\x8f\x80\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAGothic"},   // 標準ゴシック
    {"\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAPGothic"},  // ＭＳ Ｐゴシック
    {"\x82\x6c\x82\x72 \x96\xbe\x92\xa9", "IPAMincho"},                           // ＭＳ 明朝
    {"\x95\x57\x8f\x80\x96\xbe\x92\xa9", "IPAMincho"},                            // 標準明朝
};
// Looked for in this order when the slots choose their font.
constexpr int kDefaultOrder[] = {0, 1, 2, 3, 4};

std::vector<FontEntry> g_fonts;
// The fontconfig family name (ASCII) of each entry, for the aliases.
std::vector<std::string> g_family_keys;

std::string pattern_string(FcPattern* p, const char* object, int n) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, n, &s) != FcResultMatch || !s) return {};
  return reinterpret_cast<const char*>(s);
}

bool ascii_only(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return !s.empty();
}

// The family's Japanese name when it has one that CP932 holds, else its first ASCII name.
std::string face_name(FcPattern* p) {
  std::string ascii;
  for (int n = 0;; ++n) {
    std::string family = pattern_string(p, FC_FAMILY, n);
    if (family.empty()) break;
    std::string lang = pattern_string(p, FC_FAMILYLANG, n);
    std::string cp;
    if (lang == "ja" && utf8_to_cp932(family, cp)) return cp;
    if (ascii.empty() && ascii_only(family)) ascii = family;
  }
  if (ascii.empty()) utf8_to_cp932(pattern_string(p, FC_FAMILY, 0), ascii);
  return ascii;
}

bool supports_japanese(FcPattern* p) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) != FcResultMatch || !langs) return false;
  return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
}

uint8_t pitch_class(FcPattern* p) {
  int spacing = FC_PROPORTIONAL;
  if (FcPatternGetInteger(p, FC_SPACING, 0, &spacing) != FcResultMatch) return kPitchProportional;
  return spacing == FC_PROPORTIONAL ? kPitchProportional : kPitchFixed;
}

FontFace face_of(FcPattern* p) {
  FontFace f;
  f.file = pattern_string(p, FC_FILE, 0);
  if (FcPatternGetInteger(p, FC_INDEX, 0, &f.index) != FcResultMatch) f.index = 0;
  return f;
}

// Adds the pattern's face to its family's entry (creating it): the upright face nearest to
// regular weight is the regular face, the upright face at bold weight or more the bold one.
void add_face(FcPattern* p) {
  std::string key = pattern_string(p, FC_FAMILY, 0);
  if (key.empty()) return;
  int slant = FC_SLANT_ROMAN, weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(p, FC_SLANT, 0, &slant);
  FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
  size_t i = 0;
  while (i < g_family_keys.size() && g_family_keys[i] != key) ++i;
  if (i == g_family_keys.size()) {
    FontEntry e;
    e.name = face_name(p);
    if (e.name.empty()) return;
    e.non_japanese = supports_japanese(p) ? 0 : 1;
    e.pitch = pitch_class(p);
    g_fonts.push_back(std::move(e));
    g_family_keys.push_back(key);
  }
  if (slant != FC_SLANT_ROMAN) return;
  FontEntry& e = g_fonts[i];
  if (weight >= FC_WEIGHT_BOLD) {
    if (e.bold.file.empty()) e.bold = face_of(p);
  } else if (e.regular.file.empty() || weight == FC_WEIGHT_REGULAR) {
    e.regular = face_of(p);
  }
}

int find_entry(std::string_view name) {
  for (size_t i = 0; i < g_fonts.size(); ++i)
    if (g_fonts[i].name == name) return static_cast<int>(i);
  return -1;
}

// Asking fontconfig for the installed fonts is the slowest step of start-up, and nothing needs
// the answer until a script first sets a font or draws text, so it runs on its own thread.
struct Builder {
  std::mutex lock;  // held while waiting, so that two waiters never join twice
  std::thread thread;
  std::atomic<bool> pending{false};
  ~Builder() {
    if (thread.joinable()) thread.join();
  }
};
Builder g_builder;

}  // namespace

void start_font_list_build() {
  wait_for_font_list();
  g_builder.pending = true;
  g_builder.thread = std::thread(build_font_list);
}

bool wait_for_font_list() {
  if (!g_builder.pending.load(std::memory_order_acquire)) return false;
  std::lock_guard hold(g_builder.lock);
  if (!g_builder.pending.load(std::memory_order_acquire)) return false;
  if (g_builder.thread.joinable()) g_builder.thread.join();
  g_builder.pending.store(false, std::memory_order_release);
  return true;
}

std::vector<FontEntry>& font_list() {
  wait_for_font_list();
  return g_fonts;
}

void build_font_list() {
  g_fonts.clear();
  g_family_keys.clear();
  if (load_font_libraries() && FcInit()) {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_LANG, FC_SPACING, FC_FILE,
                                       FC_INDEX, FC_WEIGHT, FC_SLANT, FC_OUTLINE, nullptr);
    FcFontSet* set = (pattern && os) ? FcFontList(nullptr, pattern, os) : nullptr;
    for (int k = 0; set && k < set->nfont; ++k) {
      FcBool outline = FcFalse;
      FcPatternGetBool(set->fonts[k], FC_OUTLINE, 0, &outline);
      if (outline) add_face(set->fonts[k]);
    }
    if (set) FcFontSetDestroy(set);
    if (os) FcObjectSetDestroy(os);
    if (pattern) FcPatternDestroy(pattern);
    // Only the file names are kept: fontconfig's own state is not needed after this.
    FcFini();
  }
  // A family seen only in slanted faces still draws with one of them.
  for (FontEntry& e : g_fonts)
    if (e.regular.file.empty()) e.regular = e.bold;
  add_font_aliases();
}

void add_font_aliases() {
  g_family_keys.resize(g_fonts.size());
  for (const Alias& a : kAliases) {
    if (find_entry(a.name) >= 0) continue;
    for (size_t i = 0; i < g_family_keys.size(); ++i) {
      if (g_family_keys[i] != a.family) continue;
      FontEntry e = g_fonts[i];
      e.name = a.name;
      g_fonts.push_back(std::move(e));
      g_family_keys.push_back(std::string());
      break;
    }
  }
}

int find_font(std::string_view name) {
  wait_for_font_list();
  return find_entry(name);
}

int default_font() {
  wait_for_font_list();
  for (int k : kDefaultOrder) {
    int i = find_entry(kAliases[k].name);
    if (i >= 0) return i;
  }
  return 0;
}

}  // namespace zv
