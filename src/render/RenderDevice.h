// The way to the renderer's device for every part of the game, and the helpers that go with it.
// Nothing here reaches into the game: whatever draws or loads can include it without depending
// on the renderer's release and restore lists.
#pragma once

#include "platform/d3d9/d3dx9.h"

// The renderer's device (Direct3DObj::device), or null while there is no renderer.
IDirect3DDevice9* RenderDevice();

// Replaces *texture (released when set) with the image file loaded on the renderer's device;
// false, with *texture null, when it cannot be loaded.
bool LoadTexture(IDirect3DTexture9** texture, const char* file);

// Releases what a slot holds and clears it.
template <class T>
void ReleaseSlot(T*& slot) {
  if (slot != nullptr) slot->Release();
  slot = nullptr;
}
