// The OpenGL device, continued: the GL state cache: every GL state the device sets goes
// through a shadow of it, so that a call that would change nothing is not made.
#include "platform/d3d9/gl/GLDevice.h"

namespace gl9 {
// ---------------------------------------------------------------------------------------------
// GL state through the shadow

void GLDevice::BindFramebuffer(GLuint framebuffer) {
  // GL_FRAMEBUFFER sets the draw and the read binding together, so one shadow value covers both. A
  // framebuffer bound without going through here would leave the shadow stale.
  if (gl_.framebuffer == framebuffer) return;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl_.framebuffer = framebuffer;
}

void GLDevice::BindCopyBuffer(GLuint buffer) {
  // The copy-write target is separate from the vertex array's element buffer binding, so binding
  // here leaves the index buffer alone.
  if (gl_.copyBuffer == buffer) return;
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
  gl_.copyBuffer = buffer;
}

void GLDevice::BindTextureUnit(int unit, GLuint texture) {
  if (gl_.textures[unit] == texture) return;
  // GL's unit names are consecutive, so unit 3 gives GL_TEXTURE3. The unit indexes the shadow
  // array unchecked and must be within it.
  GLenum wanted = GL_TEXTURE0 + static_cast<GLenum>(unit);
  if (gl_.activeUnit != wanted) {
    glActiveTexture(wanted);
    gl_.activeUnit = wanted;
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  gl_.textures[unit] = texture;
}

void GLDevice::SetViewportRect(GLint x, GLint y, GLint width, GLint height) {
  std::array<GLint, 4> wanted{x, y, width, height};
  if (gl_.viewport == wanted) return;
  glViewport(x, y, width, height);
  gl_.viewport = wanted;
}

void GLDevice::SetBlend(bool on, GLenum source, GLenum dest) {
  // The shadow is an int, so a value other than 0 or 1 matches neither state and forces the GL
  // call.
  if (gl_.blend != static_cast<int>(on)) {
    if (on)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    gl_.blend = on;
  }
  // Factors have no effect while blending is off, so they are left as they are, and the shadow
  // still tells what GL holds.
  if (on && (gl_.blendSource != source || gl_.blendDest != dest)) {
    glBlendFunc(source, dest);
    gl_.blendSource = source;
    gl_.blendDest = dest;
  }
}

void GLDevice::SetDepth(bool test, GLenum func, bool write) {
  if (gl_.depthTest != static_cast<int>(test)) {
    if (test)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    gl_.depthTest = test;
  }
  if (test && gl_.depthFunc != func) {
    glDepthFunc(func);
    gl_.depthFunc = func;
  }
  // The write mask is set even with the test off, because glClear obeys it too.
  SetDepthWrites(write);
}

void GLDevice::SetDepthWrites(bool on) {
  if (gl_.depthMask == static_cast<int>(on)) return;
  glDepthMask(on ? GL_TRUE : GL_FALSE);
  gl_.depthMask = on;
}

void GLDevice::SetCull(bool on, GLenum face) {
  if (gl_.cull != static_cast<int>(on)) {
    if (on)
      glEnable(GL_CULL_FACE);
    else
      glDisable(GL_CULL_FACE);
    gl_.cull = on;
  }
  // As with the blend factors, the face waits until culling is on.
  if (on && gl_.cullFace != face) {
    glCullFace(face);
    gl_.cullFace = face;
  }
}

void GLDevice::SetScissor(bool on) {
  if (gl_.scissor == static_cast<int>(on)) return;
  if (on)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
  gl_.scissor = on;
}

void GLDevice::UseProgram(GLuint program) {
  if (gl_.program == program) return;
  glUseProgram(program);
  gl_.program = program;
}

void GLDevice::BindVertexArray(GLuint vertexArray) {
  if (gl_.vertexArray == vertexArray) return;
  glBindVertexArray(vertexArray);
  gl_.vertexArray = vertexArray;
}

}  // namespace gl9
