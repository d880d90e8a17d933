// DrawBitmapFile: the one routine that draws the setup's pictures (the splash, the wizard's banner,
// the welcome page). It reads the file at every call and draws it unscaled.
#pragma once

#include <windows.h>

#include "text/bound_string.h"

namespace tarv {

// Draws the bitmap file at `path` with its top-left corner at (x, y) in its own size, its palette
// realized on `dc` for the drawing, and stores the picture's size in `width` and `height` (the
// height is positive for top-down pictures too). Returns false, draws nothing and leaves `width`
// and `height` as they were when the file cannot be read or is refused.
bool DrawBitmapFile(const BoundString& path, HDC dc, int x, int y, int& width, int& height);

}  // namespace tarv
