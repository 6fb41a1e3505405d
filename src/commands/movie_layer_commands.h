// Script commands of the Theora movie player: THEORA_PLAY, THEORA_STOP and THEORA_GET.
#pragma once

namespace zv {

void register_movie_layer_commands();

}  // namespace zv
