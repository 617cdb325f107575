#include "platform/d3d9/gl/GLDeferredDepth.h"

#include <algorithm>
#include <cmath>

namespace gl9 {
namespace {

// The buffer stores 24-bit depths, and a fragment's depth is rounded to them as well: a test is
// counted as passing only with this much room, unless it passes at the ends of the range (0 and
// 1 are stored exactly).
constexpr float kDepthMargin = 1.0f / (1 << 20);
// The rasteriser snaps edges to a fraction of a pixel: an edge this near a pixel centre may fall
// on either side of it.
constexpr float kEdgeMargin = 1.0f / 64;

bool Empty(const DeferredDepth::Rect& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

// The integers strictly between a and b that lie in [lo, hi), as [*first, *end); false when a or
// b is too near such an integer to tell.
bool Centres(float a, float b, int lo, int hi, int* first, int* end) {
  for (float edge : {a, b}) {
    float nearest = std::round(edge);
    if (std::fabs(edge - nearest) < kEdgeMargin && nearest >= static_cast<float>(lo) &&
        nearest < static_cast<float>(hi))
      return false;
  }
  constexpr float kFar = 1e6f;
  a = std::clamp(a, -kFar, kFar);
  b = std::clamp(b, -kFar, kFar);
  *first = std::max(lo, static_cast<int>(std::floor(a)) + 1);
  *end = std::max(*first, std::min(hi, static_cast<int>(std::ceil(b))));
  return true;
}

}  // namespace

void DeferredDepth::Reset(int width, int height) {
  width_ = width;
  height_ = height;
  deferred_ = false;
  rects_.clear();
}

bool DeferredDepth::Whole(const Rect& r) const {
  return r.left <= 0 && r.top <= 0 && r.right >= width_ && r.bottom >= height_;
}

bool DeferredDepth::AllEqual(float depth) const {
  if (base_ != depth) return false;
  for (const Rect& r : rects_)
    if (r.depth != depth) return false;
  return true;
}

bool DeferredDepth::Clear(Rect rect) {
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  rect.right = std::min(rect.right, width_);
  rect.bottom = std::min(rect.bottom, height_);
  rect.depth = std::clamp(rect.depth, 0.0f, 1.0f);
  if (Empty(rect)) return true;
  if (Whole(rect)) {
    deferred_ = true;
    base_ = rect.depth;
    rects_.clear();
    return true;
  }
  if (!deferred_ || rects_.size() >= kMaxRects) return false;
  rects_.push_back(rect);
  return true;
}

bool DeferredDepth::TestPasses(const Draw& draw) const {
  if (draw.func == kAlways) return true;
  // The values the buffer may hold: known while deferred, anything from 0 to 1 otherwise.
  float low = 0.0f, high = 1.0f;
  if (deferred_) {
    low = high = base_;
    for (const Rect& r : rects_) {
      low = std::min(low, r.depth);
      high = std::max(high, r.depth);
    }
  }
  switch (draw.func) {
    case kLessEqual:
      return draw.maxDepth <= 0.0f || low >= 1.0f || draw.maxDepth + kDepthMargin <= low;
    case kLess:
      return draw.maxDepth + kDepthMargin <= low;
    case kGreaterEqual:
      return draw.minDepth >= 1.0f || high <= 0.0f || draw.minDepth >= high + kDepthMargin;
    case kGreater:
      return draw.minDepth >= high + kDepthMargin;
    default:
      return false;
  }
}

DeferredDepth::Action DeferredDepth::Decide(const Draw& draw) {
  Action fallBack = deferred_ ? Action::kMaterialise : Action::kUseGL;
  if (!TestPasses(draw)) return fallBack;
  // Every pixel passes: without writes the buffer stays as it is, whoever holds it.
  if (!draw.write) return Action::kSkipDepth;
  // Writing the value every pixel already holds changes nothing, whichever pixels it reaches.
  float depth = draw.minDepth;
  bool oneDepth = draw.minDepth == draw.maxDepth;
  if (oneDepth && deferred_ && AllEqual(depth)) return Action::kSkipDepth;
  if (!draw.rect || !oneDepth) return fallBack;
  if (Whole(draw.covered)) {
    deferred_ = true;
    base_ = depth;
    rects_.clear();
    return Action::kSkipDepth;
  }
  if (!deferred_ || rects_.size() >= kMaxRects) return fallBack;
  if (!Empty(draw.covered))
    rects_.push_back(
        {draw.covered.left, draw.covered.top, draw.covered.right, draw.covered.bottom, depth});
  return Action::kSkipDepth;
}

void DeferredDepth::Materialisation(float* base, std::vector<Rect>* rects) {
  *base = base_;
  *rects = std::move(rects_);
  rects_.clear();
  deferred_ = false;
}

bool DeferredDepth::Coverage(float x0, float y0, float x1, float y1, const Rect& clip,
                             Rect* covered) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  covered->depth = 0.0f;
  return Centres(x0, x1, clip.left, clip.right, &covered->left, &covered->right) &&
         Centres(y0, y1, clip.top, clip.bottom, &covered->top, &covered->bottom);
}

}  // namespace gl9
