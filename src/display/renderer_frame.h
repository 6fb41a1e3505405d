// GPU mode: the main window's texture layers drawn through the renderer interface into its back
// buffer, and the result copied into the layer the script designated as the GPU canvas. GPU mode
// comes on only when a character driver is loaded; otherwise the renderer stays the null one and
// the CPU composition draws every layer.
#pragma once

#include "display/renderer.h"

namespace zv {

// The renderer GPU mode will use (the null renderer until something else is chosen).
void select_renderer(const Renderer& renderer);
const Renderer& active_renderer();

// Brings the selected renderer up for a screen of width x height and installs the layer
// command's GPU hooks: 0 GPU mode on; 1 the renderer is not usable (the fallback message is
// shown and the CPU path stays); -1 fatal.
int start_gpu_mode(int width, int height);
bool gpu_mode_on();
// Releases the renderer and everything it made; GPU mode is off afterwards.
void stop_gpu_mode();

// Draws the main window's texture layers and copies the frame into the canvas when the canvas
// has exactly the screen's size. 0, or -1 when a layer could not be drawn.
int render_gpu_frame();
// The frame step: a GPU frame only when some layer changed since the last one.
void render_gpu_frame_if_changed();

// Draws the source layer with all its GPU attributes into a picture of the screen size and
// copies the overlap with the target's picture into it. 0, or -1.
int render_layer_into(Layer& source, ObjectNode* target_node, Layer& target);
// Copies the overlap of the last GPU frame with the target's picture into it. 0, or -1 when
// there is no frame.
int capture_gpu_frame(ObjectNode* target_node, Layer& target);
// The designated canvas (nullptr when none).
ObjectNode* gpu_canvas();

// Draws an animation layer's character into the current target (the layer's render texture,
// already cleared); installed by whoever owns the character players.
using CharacterDrawFn = int (*)(Layer& layer, int screen_width, int screen_height);
void set_character_draw(CharacterDrawFn fn);

// Copies the overlap of a picture into a layer's picture (sizes may differ either way).
void copy_overlap(const PixelBuffer& from, PixelBuffer& to);

}  // namespace zv
