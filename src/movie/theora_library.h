// The Theora decoder's functions, as a table filled on the first movie. The system's decoder
// library pulls in a drawing library and the X11 client libraries behind it; a run that shows
// no Theora movie never loads them.
#pragma once

#include <theora/theoradec.h>

// clang-format off
#define ZV_THEORA_FUNCTIONS(X) \
  X(th_comment_clear) \
  X(th_comment_init) \
  X(th_decode_alloc) \
  X(th_decode_free) \
  X(th_decode_headerin) \
  X(th_decode_packetin) \
  X(th_decode_ycbcr_out) \
  X(th_granule_frame) \
  X(th_info_clear) \
  X(th_info_init) \
  X(th_setup_free)
// clang-format on

namespace zv {

struct TheoraFunctions {
#define ZV_THEORA_MEMBER(name) decltype(&::name) name = nullptr;
  ZV_THEORA_FUNCTIONS(ZV_THEORA_MEMBER)
#undef ZV_THEORA_MEMBER
};
extern TheoraFunctions g_theora;

// Loads the decoder the first time and fills g_theora. False, with the reason once on stderr,
// when the library or one of its functions is missing; the table is then left empty.
bool load_theora_library();
bool theora_library_loaded();

}  // namespace zv
