// What the OpenGL device offers beyond the Direct3D interfaces: hooks for tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

// Puts the device into the lost state, as a minimised window would. The next lostReports calls of
// TestCooperativeLevel report D3DERR_DEVICELOST, later ones D3DERR_DEVICENOTRESET until a Reset
// succeeds.
void ForceDeviceLoss(IDirect3DDevice9* device, int lostReports = 0);

// Reads a render-target surface (back buffer or render-target texture level) back as RGBA floats,
// row 0 at the top; false for other surfaces or devices of another backend.
bool ReadSurfacePixels(IDirect3DSurface9* surface, std::vector<float>* rgba, UINT* width,
                       UINT* height);

// Waits until the device has finished every command given so far (for timing).
void FinishDevice(IDirect3DDevice9* device);

// Counts of live OpenGL objects behind a device (for checks that nothing grows per frame).
struct OpenGLObjectCounts {
  int shaders = 0;      // compiled GL shader objects
  int programs = 0;     // linked GL programs
  int linksAtDraw = 0;  // programs a draw had to link (none made ahead), since the device was made
  int textures = 0;     // GL textures (texture levels share one)
  int buffers = 0;      // GL buffer objects
};
OpenGLObjectCounts CountOpenGLObjects(IDirect3DDevice9* device);

// Draws the device has carried out so far without drawing them (for checks that the shortcuts are
// taken).
struct OpenGLDrawShortcuts {
  int leftOut = 0;  // could not change their target: the same overwriting draw again into a
                    // target that nothing had touched since
  int copies = 0;   // copied a texture's image one to one onto the whole target
};
OpenGLDrawShortcuts CountDrawShortcuts(IDirect3DDevice9* device);
