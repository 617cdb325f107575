// What the device's depth buffer holds while the GL depth buffer is left out of date.
//
// On llvmpipe a depth test and a depth write cost about as much as the rest of a simple pixel,
// and the game tests depth everywhere: every particle is tested against a buffer that holds
// only the clear value, and every full-screen quad of the post-processing writes a depth of 0.
// Such clears and draws change the buffer in a way that can be written down in a few numbers (one
// value over the whole buffer, then a few rectangles of one value each), and their tests are
// known to pass. The device then leaves GL's depth test out for them and writes the described
// content into GL only when a draw needs the real values (materialising it).
//
// The model only decides; the device does the GL work. Depth values are window depths, 0 to 1.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9.h"

namespace gl9 {

class DeferredDepth {
 public:
  // Pixels [left, right) x [top, bottom) of the depth buffer, all holding depth.
  struct Rect {
    int left, top, right, bottom;
    float depth;
  };

  // Direct3D's comparison functions (the values of D3DRS_ZFUNC) that the model reasons about.
  enum Compare : DWORD { kLess = 2, kLessEqual = 4, kGreater = 5, kGreaterEqual = 7, kAlways = 8 };

  // A draw as far as depth is concerned.
  struct Draw {
    DWORD func = kLessEqual;  // D3DRS_ZFUNC
    bool write = true;        // depth writes on
    float minDepth = 0;       // the window depths its pixels can have (equal: one depth)
    float maxDepth = 1;
    bool rect = false;  // the pixels it writes are exactly `covered`
    Rect covered{};
  };

  enum class Action {
    kSkipDepth,    // draw without GL's depth test and writes: the model has taken the writes in
    kMaterialise,  // bring GL's depth buffer up to date first (Materialisation), then draw
    kUseGL,        // GL's depth buffer is up to date: draw with its depth test
  };

  // GL's depth buffer holds the values, for a buffer of this size (after it is made or cleared
  // by GL).
  void Reset(int width, int height);
  bool Deferred() const { return deferred_; }

  // A depth clear of a rectangle (clipped to the buffer). True when the model has taken it in
  // and GL need not clear depth.
  bool Clear(Rect rect);
  Action Decide(const Draw& draw);
  // What GL's depth buffer must be given: the whole buffer at `base`, then each rectangle in
  // order. The model then leaves the buffer to GL.
  void Materialisation(float* base, std::vector<Rect>* rects);

  // The pixels whose Direct3D centres a pre-transformed rectangle from (x0, y0) to (x1, y1)
  // covers within the clip rectangle; false when an edge passes too near a pixel centre for the
  // coverage to be certain.
  static bool Coverage(float x0, float y0, float x1, float y1, const Rect& clip, Rect* covered);

 private:
  static constexpr size_t kMaxRects = 16;

  bool Whole(const Rect& rect) const;
  bool TestPasses(const Draw& draw) const;
  bool AllEqual(float depth) const;

  int width_ = 0, height_ = 0;
  bool deferred_ = false;
  float base_ = 1.0f;
  std::vector<Rect> rects_;
};

}  // namespace gl9
