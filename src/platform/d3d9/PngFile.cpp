/*
 * Converts float pixels to bytes in a temporary SDL surface, which is freed whether or not saving
 * succeeds.
 */
#include "platform/d3d9/PngFile.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdint>

bool WritePixelsAsPng(const std::string& file, const std::vector<float>& rgba, UINT width,
                      UINT height) {
  if (rgba.size() < static_cast<size_t>(width) * height * 4) return false;
  SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(
      0, static_cast<int>(width), static_cast<int>(height), 32, SDL_PIXELFORMAT_RGBA32);
  if (image == nullptr) return false;
  for (UINT y = 0; y < height; ++y) {
    // Rows advance by pitch, which may be larger than width * 4.
    auto* row = static_cast<uint8_t*>(image->pixels) + y * static_cast<UINT>(image->pitch);
    for (UINT i = 0; i < width * 4; ++i) {
      float value = i % 4 == 3 ? 1.0f : rgba[static_cast<size_t>(y) * width * 4 + i];
      // fmax turns a NaN into 0; 0.5 gives 127.5, which lround makes 128.
      row[i] = static_cast<uint8_t>(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255));
    }
  }
  bool saved = IMG_SavePNG(image, file.c_str()) == 0;
  SDL_FreeSurface(image);
  return saved;
}
