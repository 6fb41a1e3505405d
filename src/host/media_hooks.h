// Joins the windowed movie to the display: the main window's geometry for its rectangle, and the
// presenter's overlay that draws it over the frame.
#pragma once

namespace zv {

void install_media_hooks();

}  // namespace zv
