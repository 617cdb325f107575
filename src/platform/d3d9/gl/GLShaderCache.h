// Compiled GL shader stages, shared by text, and the programs linked from pairs of them.
//
// The game compiles its final pass anew every frame; a stage compiled from identical text is
// reused, so that costs a string lookup and the count of GL objects stays put. Stages no shader
// uses any more stay cached (a few, oldest dropped first) for the next compile of the same text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/d3d9/gl/GL.h"

namespace gl9 {

// Roles of the internal stages that emulate the fixed-function pipeline.
enum class FixedStage {
  None,            // a stage made from game shader code
  Transformed,     // vertex: world, view, projection and point scale
  Pretransformed,  // vertex: screen-pixel positions (XYZRHW)
  Pixel,           // pixel: vertex colour times texture stage 0
};

struct ShaderStage {
  GLenum type = 0;  // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER
  GLuint shader = 0;
  bool ok = false;
  std::string log;
  std::string key;  // the text it was made from
  FixedStage fixed = FixedStage::None;
  int users = 0;
  // Neighbours in the idle list while users == 0 (newer, older); linked through the stages so
  // that a stage going idle and back, as the final pass's does every frame, allocates nothing.
  ShaderStage* newer = nullptr;
  ShaderStage* older = nullptr;
};

struct UniformInfo {
  GLint location;
  GLenum type;
  GLint size;  // array length
};

struct LinkedProgram {
  GLuint program = 0;
  bool ok = false;
  ShaderStage* vertex = nullptr;
  ShaderStage* pixel = nullptr;
  std::unordered_map<std::string, UniformInfo> uniforms;
  // Internal vertex stage uniforms (-1 when absent) and the state versions last uploaded.
  GLint worldView = -1, projection = -1, pointSize = -1, pointScale = -1, viewport = -1;
  uint64_t transformVersion = 0, pointVersion = 0, viewportVersion = 0;
  int pointSizeFromVertex = -1;
  // The game shader constants last uploaded: shader serial and store version per stage.
  uint64_t vertexSerial = 0, vertexVersion = 0, pixelSerial = 0, pixelVersion = 0;
};

class ShaderCache {
 public:
  ShaderCache();
  ~ShaderCache();
  ShaderCache(const ShaderCache&) = delete;
  ShaderCache& operator=(const ShaderCache&) = delete;

  // A stage for game shader code (GLSL with its #version line), one more user. Null never; a
  // stage whose compile failed has ok false and its log.
  ShaderStage* Acquire(GLenum type, const std::string& source);
  // One user fewer.
  void Release(ShaderStage* stage);
  // Compiles (or finds) the code and links it alone; on failure fills the log.
  bool Check(GLenum type, const std::string& source, std::string* log);
  // The program of a pair; created is set when it was linked just now (it is then in use).
  LinkedProgram* Program(ShaderStage* vertex, ShaderStage* pixel, bool* created);
  // Links ahead of the first draw, so that entering a screen does not wait for its links: the
  // fixed-function pairs, and a new game stage with its likely partners (a pixel stage with the
  // pre-transformed vertex stage of full-screen quads, and every game stage of the other kind in
  // use). A pair that does not link is left alone. Programs are put in use: the caller's record
  // of the program in use is stale afterwards.
  void PrelinkFixed();
  void PrelinkWithLive(ShaderStage* stage);

  ShaderStage* FixedVertex(bool pretransformed) {
    return pretransformed ? &fixedPretransformed_ : &fixedTransformed_;
  }
  // textured: modulate by stage 0; spriteCoordinates: sample at gl_PointCoord.
  ShaderStage* FixedPixel(bool textured, bool spriteCoordinates) {
    return &fixedPixel_[(textured ? 1 : 0) | (spriteCoordinates ? 2 : 0)];
  }
  // The GLSL the GL shader is compiled from, for game code of a stage type.
  static std::string Prepare(GLenum type, const std::string& source);
  // The GLSL of the stages that stand for the fixed-function pipeline. The vertex stage takes
  // uWorldView and uProjection (Direct3D matrices as they are, read column-major), uPointSize
  // (state size, min, max, 1 when taken from the vertex), uPointScale (A, B, C, 1 when scaling is
  // on) and uViewport (x, y, width, height in pixels).
  static std::string FixedVertexText(bool pretransformed);
  static std::string FixedPixelText(bool textured, bool spriteCoordinates);

  int shaderCount() const { return shaderCount_; }
  int programCount() const { return static_cast<int>(programs_.size()); }
  // Programs linked by a draw (that no link ahead had made), since the cache was made.
  int linksAtDraw() const { return linksAtDraw_; }

 private:
  ShaderStage* Find(GLenum type, const std::string& source);
  ShaderStage* Compile(GLenum type, const std::string& source);
  void CompileFixed(ShaderStage* stage, GLenum type, FixedStage role, const std::string& text);
  void BuildStage(ShaderStage* stage, const std::string& text);
  void Destroy(ShaderStage* stage);
  void TrimIdle();
  void PushIdle(ShaderStage* stage);  // as the newest
  void RemoveIdle(ShaderStage* stage);
  void Prelink(ShaderStage* vertex, ShaderStage* pixel);
  // Links a pair; on failure the program is not ok and log (when given) says why.
  std::unique_ptr<LinkedProgram> Link(ShaderStage* vertex, ShaderStage* pixel, std::string* log);

  std::unordered_map<std::string, std::unique_ptr<ShaderStage>> vertexStages_, pixelStages_;
  ShaderStage* newestIdle_ = nullptr;
  ShaderStage* oldestIdle_ = nullptr;
  size_t idleCount_ = 0;
  std::map<std::pair<ShaderStage*, ShaderStage*>, std::unique_ptr<LinkedProgram>> programs_;
  ShaderStage fixedTransformed_, fixedPretransformed_;
  ShaderStage fixedPixel_[4];
  int shaderCount_ = 0;
  int linksAtDraw_ = 0;
};

}  // namespace gl9
