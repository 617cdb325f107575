// Direct3D's blend factors, comparison functions and primitive types in GL's terms.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/GL.h"

namespace gl9 {

// A value without a case becomes GL_ONE, which leaves the colour unscaled, so the result is a
// valid GL factor for any input.
inline GLenum BlendFactor(DWORD blend) {
  switch (blend) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case 11:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

// Direct3D comparison functions, never (1) to always (8).
inline GLenum CompareFunction(DWORD func) {
  static const GLenum kFunctions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  // The range test guards the index: func is unsigned, so 0 - 1 would wrap to a huge number. For
  // example 5 reads kFunctions[4], GL_GREATER, while 0 and 9 skip the table and get GL_LEQUAL.
  return func >= 1 && func <= 8 ? kFunctions[func - 1] : GL_LEQUAL;
}

inline GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST:
      return GL_POINTS;
    case D3DPT_LINELIST:
      return GL_LINES;
    case D3DPT_LINESTRIP:
      return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
      return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
  }
  // A type with no case above leaves the switch and lands here, so the caller still gets a mode GL
  // accepts.
  return GL_POINTS;
}

}  // namespace gl9
