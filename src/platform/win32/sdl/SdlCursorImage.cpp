/*
 * Picks the decoder by the image's kind and feeds it through a read-only memory stream.
 */
#include "platform/win32/sdl/SdlCursorImage.h"

#include <SDL2/SDL_image.h>

SDL_Surface* DecodeCursorImage(const CursorImage& image) {
  size_t start = image.png ? image.payloadOffset : 0;
  SDL_RWops* rw =
      SDL_RWFromConstMem(image.cur.data() + start, static_cast<int>(image.cur.size() - start));
  if (rw == nullptr) return nullptr;
  SDL_Surface* surface = image.png ? IMG_LoadPNG_RW(rw) : IMG_LoadCUR_RW(rw);
  // The IMG loaders leave the stream open, so it is closed here even when decoding failed.
  SDL_RWclose(rw);
  return surface;
}
