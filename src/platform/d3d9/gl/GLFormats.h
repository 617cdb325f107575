// How each Direct3D surface format is stored in GL.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/GL.h"

namespace gl9 {

struct FormatInfo {
  GLenum internalFormat;  // 0: not a colour format we serve
  GLenum format, type;    // CPU layout of a Direct3D pixel
  UINT bytesPerPixel;
  bool opaque;       // no alpha channel: it reads as 1
  bool twoChannels;  // red and green only: blue reads as 1 too
};

inline FormatInfo FormatFor(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false};
    case D3DFMT_X8R8G8B8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, true, false};
    case D3DFMT_A32B32G32R32F:  // red first in memory, despite the name
      return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, false};
    case D3DFMT_G32R32F:
      return {GL_RG32F, GL_RG, GL_FLOAT, 8, false, true};
    default:
      return {0, 0, 0, 0, false, false};
  }
}

// Allocates levels of a bound GL_TEXTURE_2D and makes the missing channels read as Direct3D's.
inline void AllocateTexture(const FormatInfo& info, UINT width, UINT height, UINT levels) {
  for (UINT level = 0; level < levels; ++level) {
    UINT w = width >> level, h = height >> level;
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(info.internalFormat),
                 static_cast<GLsizei>(w ? w : 1), static_cast<GLsizei>(h ? h : 1), 0, info.format,
                 info.type, nullptr);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  if (info.opaque) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  if (info.twoChannels) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  }
}

}  // namespace gl9
