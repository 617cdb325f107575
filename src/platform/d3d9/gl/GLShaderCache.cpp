/*
 * Compiles each distinct shader text once, links stages in pairs and hands out the programs. Game
 * stages sit in two maps keyed by their source and count their users; at zero users a stage joins
 * the idle list, from which the oldest are destroyed. The fixed-function stages are members of the
 * cache and stay out of both the maps and the list. Programs are keyed by the addresses of their
 * two stages, so a stage must take its programs with it when it goes. Everything that compiles,
 * links or deletes, constructor and destructor included, needs a current GL context.
 */
#include "platform/d3d9/gl/GLShaderCache.h"

#include <cstdio>
#include <vector>

namespace gl9 {
namespace {

// Stages kept compiled after their last shader is released.
constexpr size_t kIdleStages = 16;

// Clip space of the device's row-vector transforms (z 0..w, y up) to GL's (z -w..w), with y
// negated because every target stores its top row first.
constexpr const char* kClipToGL =
    "vec4 TessClipToGL(vec4 c) { return vec4(c.x, -c.y, 2.0 * c.z - c.w, c.w); }\n";

// FixedVertexText puts kClipToGL in place of %CLIP%. With scaling on, the size is multiplied by
// viewport height / sqrt(A + B*d + C*d*d), d being the distance from the eye: size 2, height 480,
// A = B = 0, C = 1 and d = 4 give 2 * 480 / 4 = 240 before the clamp. The 1e-12 floor keeps the
// root from dividing by zero.
const char* kTransformedVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in float aPointSize;
layout(location = 3) in vec2 aTex0;
uniform mat4 uWorldView;
uniform mat4 uProjection;
uniform vec4 uPointSize;   // state size, min, max, 1 when taken from the vertex
uniform vec4 uPointScale;  // A, B, C, 1 when scaling is on
uniform vec4 uViewport;    // x, y, width, height in pixels
out vec2 vTex0;
out vec4 vColour;
)"
                                 "%CLIP%"
                                 R"(
void main() {
  vec4 eye = uWorldView * vec4(aPosition.xyz, 1.0);
  gl_Position = TessClipToGL(uProjection * eye);
  float size = uPointSize.w > 0.5 ? aPointSize : uPointSize.x;
  if (uPointScale.w > 0.5) {
    float d = length(eye.xyz);
    size *= uViewport.w * inversesqrt(max(uPointScale.x + uPointScale.y * d + uPointScale.z * d * d, 1e-12));
  }
  gl_PointSize = clamp(size, uPointSize.y, uPointSize.z);
  vColour = aColour;
  vTex0 = aTex0;
}
)";

// Pixel (x, y) of the target has its centre at (x, y), half a pixel left of and above GL's.
const char* kPretransformedVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in float aPointSize;
layout(location = 3) in vec2 aTex0;
uniform vec4 uPointSize;
uniform vec4 uViewport;
out vec2 vTex0;
out vec4 vColour;
void main() {
  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
  vec2 ndc = (aPosition.xy + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
  gl_Position = vec4(ndc * w, (2.0 * aPosition.z - 1.0) * w, w);
  gl_PointSize = clamp(uPointSize.w > 0.5 ? aPointSize : uPointSize.x, uPointSize.y, uPointSize.z);
  vColour = aColour;
  vTex0 = aTex0;
}
)";

// Has no #version line because FixedPixelText puts one in front, followed by the TEXTURED and
// SPRITE defines tested here. SPRITE has no effect unless TEXTURED is 1.
const char* kFixedPixel = R"(
in vec2 vTex0;
in vec4 vColour;
uniform sampler2D s0;
out vec4 outColour;
void main() {
#if TEXTURED
#if SPRITE
  outColour = vColour * texture(s0, gl_PointCoord);
#else
  outColour = vColour * texture(s0, vTex0);
#endif
#else
  outColour = vColour;
#endif
}
)";

// Replaces the first occurrence only, and returns the text unchanged when there is none.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

}  // namespace

std::string ShaderCache::FixedVertexText(bool pretransformed) {
  return pretransformed ? kPretransformedVertex : Replace(kTransformedVertex, "%CLIP%", kClipToGL);
}

// GLSL wants #version ahead of everything but comments and blanks, so the defines follow it.
std::string ShaderCache::FixedPixelText(bool textured, bool spriteCoordinates) {
  return std::string("#version 330 core\n#define TEXTURED ") + (textured ? "1" : "0") +
         "\n#define SPRITE " + (spriteCoordinates ? "1" : "0") + "\n" + kFixedPixel;
}

ShaderCache::ShaderCache() {
  CompileFixed(&fixedTransformed_, GL_VERTEX_SHADER, FixedStage::Transformed,
               FixedVertexText(false));
  CompileFixed(&fixedPretransformed_, GL_VERTEX_SHADER, FixedStage::Pretransformed,
               FixedVertexText(true));
  // Bit 0 is textured and bit 1 is sprite coordinates, the same index FixedPixel computes; variant
  // 2 is untextured with sprite coordinates. The two must change together.
  for (int variant = 0; variant < 4; ++variant)
    CompileFixed(&fixedPixel_[variant], GL_FRAGMENT_SHADER, FixedStage::Pixel,
                 FixedPixelText((variant & 1) != 0, (variant & 2) != 0));
}

// The structs hold bare GL names and do not free them, so each is deleted here; 0 means none was
// made.
ShaderCache::~ShaderCache() {
  for (auto& [pair, program] : programs_)
    if (program->program != 0) glDeleteProgram(program->program);
  for (auto* stages : {&vertexStages_, &pixelStages_})
    for (auto& [key, stage] : *stages)
      if (stage->shader != 0) glDeleteShader(stage->shader);
  for (ShaderStage* stage : {&fixedTransformed_, &fixedPretransformed_, &fixedPixel_[0],
                             &fixedPixel_[1], &fixedPixel_[2], &fixedPixel_[3]})
    if (stage->shader != 0) glDeleteShader(stage->shader);
}

std::string ShaderCache::Prepare(GLenum type, const std::string& source) {
  if (type != GL_VERTEX_SHADER) return source;
  // A game vertex shader writes clip space as the device defines it; its main is renamed and
  // wrapped so that the result is converted to GL's. The rename covers a main the file defines
  // and the one the compiler appends for another entry point alike.
  size_t lineEnd = source.find('\n');
  // Text that does not start with a #version line is passed on as it is, without the clip-space
  // conversion.
  if (lineEnd == std::string::npos || source.compare(0, 8, "#version") != 0) return source;
  std::string text = source.substr(0, lineEnd + 1);
  // Goes after the #version line, which has to stay first. The matching #undef below ends the
  // renaming before the wrapper, whose own main must keep its name.
  text += "#define main TessGameMain\n";
  text += source.substr(lineEnd + 1);
  text += "\n#undef main\n";
  text += kClipToGL;
  // For example a game result of (1, 2, 3, 4) becomes (1, -2, 2, 4): y is negated and z is 2 * 3 -
  // 4.
  text += "void main() { TessGameMain(); gl_Position = TessClipToGL(gl_Position); }\n";
  return text;
}

// A failed compile is not fatal: the stage keeps its shader object, still counted in shaderCount_,
// with ok false and the log filled.
void ShaderCache::BuildStage(ShaderStage* stage, const std::string& text) {
  stage->shader = glCreateShader(stage->type);
  ++shaderCount_;
  const char* sources[] = {text.c_str()};
  glShaderSource(stage->shader, 1, sources, nullptr);
  glCompileShader(stage->shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(stage->shader, GL_COMPILE_STATUS, &ok);
  stage->ok = ok == GL_TRUE;
  if (!stage->ok) {
    GLint length = 0;
    glGetShaderiv(stage->shader, GL_INFO_LOG_LENGTH, &length);
    // At least one zero byte, so log.data() is a terminated string even when the driver reports no
    // log.
    std::vector<char> log(length > 0 ? length : 1, '\0');
    glGetShaderInfoLog(stage->shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    stage->log = log.data();
  }
}

// A failure is only printed. The stage then has ok false, and Link gives a program that is not ok
// for any pair using it.
void ShaderCache::CompileFixed(ShaderStage* stage, GLenum type, FixedStage role,
                               const std::string& text) {
  stage->type = type;
  stage->fixed = role;
  stage->users = 1;  // never idle
  BuildStage(stage, text);
  if (!stage->ok)
    std::fprintf(stderr, "graphics: internal shader failed: %s\n", stage->log.c_str());
}

ShaderStage* ShaderCache::Find(GLenum type, const std::string& source) {
  auto& stages = type == GL_VERTEX_SHADER ? vertexStages_ : pixelStages_;
  auto found = stages.find(source);
  return found == stages.end() ? nullptr : found->second.get();
}

// The source must not be in the map yet: emplace would drop the new stage and leave the returned
// pointer dangling. The key is the text as given, not the output of Prepare, since Find looks up
// the former. The stage starts idle with no users, so Acquire treats new and cached stages alike.
ShaderStage* ShaderCache::Compile(GLenum type, const std::string& source) {
  auto stage = std::make_unique<ShaderStage>();
  stage->type = type;
  stage->key = source;
  BuildStage(stage.get(), Prepare(type, source));
  ShaderStage* made = stage.get();
  auto& stages = type == GL_VERTEX_SHADER ? vertexStages_ : pixelStages_;
  stages.emplace(source, std::move(stage));
  PushIdle(made);
  return made;
}

ShaderStage* ShaderCache::Acquire(GLenum type, const std::string& source) {
  ShaderStage* stage = Find(type, source);
  if (stage == nullptr) stage = Compile(type, source);
  // Only the step from 0 to 1 user takes the stage off the idle list; a stage already in use is
  // not on it.
  if (stage->users++ == 0) RemoveIdle(stage);
  return stage;
}

// Null and the fixed-function stages are ignored. After the last release the stage may be
// destroyed by a later trim, so the caller must drop its pointer.
void ShaderCache::Release(ShaderStage* stage) {
  if (stage == nullptr || stage->fixed != FixedStage::None) return;
  if (--stage->users > 0) return;
  PushIdle(stage);
  TrimIdle();
}

// The stage must not be on the list already, or its links and idleCount_ would go wrong.
void ShaderCache::PushIdle(ShaderStage* stage) {
  stage->newer = nullptr;
  stage->older = newestIdle_;
  if (newestIdle_ != nullptr) newestIdle_->newer = stage;
  newestIdle_ = stage;
  if (oldestIdle_ == nullptr) oldestIdle_ = stage;
  ++idleCount_;
}

// Where a neighbour is missing the stage is at that end of the list, so the end pointer is moved
// instead. With C newest, then B, then A, removing B joins C and A; removing A makes B the oldest.
void ShaderCache::RemoveIdle(ShaderStage* stage) {
  (stage->newer != nullptr ? stage->newer->older : newestIdle_) = stage->older;
  (stage->older != nullptr ? stage->older->newer : oldestIdle_) = stage->newer;
  stage->newer = stage->older = nullptr;
  --idleCount_;
}

void ShaderCache::TrimIdle() {
  while (idleCount_ > kIdleStages) {
    ShaderStage* oldest = oldestIdle_;
    // Unlinked first, because Destroy frees the stage along with its links.
    RemoveIdle(oldest);
    Destroy(oldest);
  }
}

// Programs go first: their keys hold this stage's address, and a later stage allocated there could
// otherwise be matched with an old program.
void ShaderCache::Destroy(ShaderStage* stage) {
  for (auto it = programs_.begin(); it != programs_.end();) {
    if (it->first.first == stage || it->first.second == stage) {
      if (it->second->program != 0) glDeleteProgram(it->second->program);
      it = programs_.erase(it);
    } else {
      ++it;
    }
  }
  if (stage->shader != 0) {
    glDeleteShader(stage->shader);
    --shaderCount_;
  }
  auto& stages = stage->type == GL_VERTEX_SHADER ? vertexStages_ : pixelStages_;
  // Frees the stage itself; the pointer is invalid from here on.
  stages.erase(stage->key);
}

// A stage found in the cache returns its stored verdict; only one compiled here is linked alone.
// The stage gains no user, so it stays idle until an Acquire.
bool ShaderCache::Check(GLenum type, const std::string& source, std::string* log) {
  ShaderStage* stage = Find(type, source);
  if (stage == nullptr) {
    stage = Compile(type, source);
    TrimIdle();
    stage = Find(type, source);
    if (stage == nullptr) return false;  // cannot happen: the new stage is the youngest
    if (stage->ok) {
      // Linking the stage alone finds calls to functions the file never defines, such as a
      // missing entry point.
      GLuint program = glCreateProgram();
      glAttachShader(program, stage->shader);
      glLinkProgram(program);
      GLint linked = GL_FALSE;
      glGetProgramiv(program, GL_LINK_STATUS, &linked);
      if (linked != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> text(length > 0 ? length : 1, '\0');
        glGetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
        // The verdict stays on the cached stage, so a later Acquire of the same text gets a stage
        // that is not ok.
        stage->ok = false;
        stage->log = text.data();
      }
      glDeleteProgram(program);
    }
  }
  if (!stage->ok && log != nullptr) *log = stage->log;
  return stage->ok;
}

// A failed pair is stored too, so later draws get the same unusable program without linking or
// printing again. When the pair is found in the map nothing is put in use; that is left to the
// caller.
LinkedProgram* ShaderCache::Program(ShaderStage* vertex, ShaderStage* pixel, bool* created) {
  *created = false;
  auto key = std::make_pair(vertex, pixel);
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second.get();
  std::string log;
  std::unique_ptr<LinkedProgram> linked = Link(vertex, pixel, &log);
  // The log stays empty when a stage failed to compile, as Link returns before linking.
  if (!log.empty()) std::fprintf(stderr, "graphics: shaders do not link: %s\n", log.c_str());
  *created = linked->ok;
  if (vertex->ok && pixel->ok) ++linksAtDraw_;
  LinkedProgram* result = linked.get();
  programs_.emplace(key, std::move(linked));
  // The program lives in programs_ now, not in the moved-from local.
  // cppcheck-suppress returnDanglingLifetime
  return result;
}

// Unlike Program, stores nothing on failure and does not touch linksAtDraw_.
void ShaderCache::Prelink(ShaderStage* vertex, ShaderStage* pixel) {
  auto key = std::make_pair(vertex, pixel);
  if (programs_.count(key) != 0 || !vertex->ok || !pixel->ok) return;
  std::unique_ptr<LinkedProgram> linked = Link(vertex, pixel, nullptr);
  // A pair that does not link is left for a draw to try, which reports it.
  if (linked->ok) programs_.emplace(key, std::move(linked));
}

void ShaderCache::PrelinkFixed() {
  for (bool pretransformed : {false, true})
    for (bool textured : {false, true})
      for (bool sprite : {false, true})
        Prelink(FixedVertex(pretransformed), FixedPixel(textured, sprite));
}

// Idle stages are passed over. Whichever stage of a live pair is handed in second finds the first.
void ShaderCache::PrelinkWithLive(ShaderStage* stage) {
  if (stage->type == GL_FRAGMENT_SHADER) {
    Prelink(FixedVertex(true), stage);
    for (auto& [key, vertex] : vertexStages_)
      if (vertex->users > 0) Prelink(vertex.get(), stage);
  } else {
    for (auto& [key, pixel] : pixelStages_)
      if (pixel->users > 0) Prelink(stage, pixel.get());
  }
}

std::unique_ptr<LinkedProgram> ShaderCache::Link(ShaderStage* vertex, ShaderStage* pixel,
                                                 std::string* log) {
  auto linked = std::make_unique<LinkedProgram>();
  linked->vertex = vertex;
  linked->pixel = pixel;
  if (!vertex->ok || !pixel->ok) return linked;
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex->shader);
  glAttachShader(program, pixel->shader);
  // Takes effect only at the next link, so it must come before glLinkProgram.
  glBindFragDataLocation(program, 0, "outColour");
  glLinkProgram(program);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    if (log != nullptr) {
      GLint length = 0;
      glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
      std::vector<char> text(length > 0 ? length : 1, '\0');
      glGetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
      *log = text.data();
      // Program takes an empty log to mean nothing to report, so a link failure must never leave
      // it empty.
      if (log->empty()) *log = "(no message)";
    }
    glDeleteProgram(program);
    return linked;
  }
  linked->program = program;
  linked->ok = true;
  // glUniform1i below writes to the program in use.
  glUseProgram(program);
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    std::string text = name;
    // GL lists an array by its first element: "c[0]" is stored as "c", while the location is still
    // asked for by the full name.
    if (text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0)
      text.resize(text.size() - 3);
    GLint location = glGetUniformLocation(program, name);
    // Built-in uniforms and those in uniform blocks have no location.
    if (location < 0) continue;
    linked->uniforms[text] = {location, type, size};
    // Texture stage n is sampler unit n.
    if (type == GL_SAMPLER_2D && text.size() == 2 && text[0] == 's' && text[1] >= '0' &&
        text[1] <= '7')
      glUniform1i(location, text[1] - '0');
  }
  // Gives -1 for a uniform the program lacks, a location that glUniform calls silently ignore.
  auto location = [&](const char* name) {
    auto it = linked->uniforms.find(name);
    return it == linked->uniforms.end() ? -1 : it->second.location;
  };
  linked->worldView = location("uWorldView");
  linked->projection = location("uProjection");
  linked->pointSize = location("uPointSize");
  linked->pointScale = location("uPointScale");
  linked->viewport = location("uViewport");
  return linked;
}

}  // namespace gl9
