// A cursor image decoded with SDL2_image, as the SDL window backend shows it.
#pragma once

#include <SDL2/SDL.h>

#include "platform/win32/CursorFile.h"

// The image as a surface the caller frees; null when SDL2_image cannot read it. DIB images are
// read as the one-entry cursor file the parser rebuilt, PNG images as PNG.
SDL_Surface* DecodeCursorImage(const CursorImage& image);
