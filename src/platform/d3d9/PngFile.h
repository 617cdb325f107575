// Pixels read back from a render target, written as a PNG file for a person to look at (the level
// tool's shots, the backend tests' frames).
#pragma once

#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

// Writes RGBA floats (row 0 at the top, as ReadSurfacePixels gives them) as an opaque 8-bit PNG,
// each value clamped to 0..1; false when the file cannot be written.
bool WritePixelsAsPng(const std::string& file, const std::vector<float>& rgba, UINT width,
                      UINT height);
