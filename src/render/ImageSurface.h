// Full-screen images (menu background, pause image, controls and credits screens) as off-screen
// A8R8G8B8 surfaces in the default pool, sized from the file, loaded with the colour key
// 0xFF00FFFF, and copied onto the back buffer.
#pragma once

#include "platform/d3d9/d3dx9.h"

// The image surface of a file; null when the file cannot be read.
IDirect3DSurface9* LoadImageSurface(IDirect3DDevice9* device, const char* file);
// The image surface of a file into a slot, whose surface is released first: a slot that a device
// reset has already filled again (the menu background after a loss on the splash) never leaks.
void LoadImageSurface(IDirect3DSurface9** slot, IDirect3DDevice9* device, const char* file);
