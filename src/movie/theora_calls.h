// The Theora calls by their usual names, each going through the table that
// load_theora_library() fills. Included after the Theora headers, by the decoder's sources only.
#pragma once

#include "movie/theora_library.h"

// clang-format off
#define th_comment_clear ::zv::g_theora.th_comment_clear
#define th_comment_init ::zv::g_theora.th_comment_init
#define th_decode_alloc ::zv::g_theora.th_decode_alloc
#define th_decode_free ::zv::g_theora.th_decode_free
#define th_decode_headerin ::zv::g_theora.th_decode_headerin
#define th_decode_packetin ::zv::g_theora.th_decode_packetin
#define th_decode_ycbcr_out ::zv::g_theora.th_decode_ycbcr_out
#define th_granule_frame ::zv::g_theora.th_granule_frame
#define th_info_clear ::zv::g_theora.th_info_clear
#define th_info_init ::zv::g_theora.th_info_init
#define th_setup_free ::zv::g_theora.th_setup_free
// clang-format on
