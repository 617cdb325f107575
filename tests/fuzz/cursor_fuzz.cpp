// Arbitrary bytes through the cursor-file parser (".cur" and ".ani" are told apart by their
// content), then every frame decoded with SDL2_image as the SDL window backend decodes it. A
// parsed cursor must name only frames it has, and no frame may decode larger than 256 x 256.
#include <cstdlib>
#include <vector>

#include "platform/win32/CursorFile.h"
#include "platform/win32/sdl/SdlCursorImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CursorFile file;
  if (!ParseCursorFile(std::vector<uint8_t>(data, data + size), &file)) {
    if (!file.frames.empty() || !file.sequence.empty()) std::abort();
    return 0;
  }
  if (file.frames.empty() || file.sequence.size() != file.stepMs.size()) std::abort();
  for (uint32_t index : file.sequence)
    if (index >= file.frames.size()) std::abort();
  for (uint32_t ms : {0u, 17u, 1000u, 0xFFFFFFFFu})
    if (CursorStepAt(file, ms) >= file.sequence.size()) std::abort();
  for (const CursorImage& image : file.frames) {
    SDL_Surface* surface = DecodeCursorImage(image);
    if (surface == nullptr) continue;
    if (surface->w > 256 || surface->h > 256) std::abort();
    SDL_FreeSurface(surface);
  }
  return 0;
}
