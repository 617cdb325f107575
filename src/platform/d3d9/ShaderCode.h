// What the shader compiler hands to CreateVertexShader and CreatePixelShader, and how shader
// source files are written.
//
// Shader files are GLSL 3.30 core without a #version line. Compiling a file at an entry point
// prepends "#version 330 core" and "#define ENTRY_<entry point> 1"; for an entry point other than
// "main" it appends "void main() { <entry point>(); }", so one file may hold several entry points.
// - Vertex inputs by declaration usage: POSITION at location 0 (vec3), COLOR 0 at location 1
//   (vec4, 0..1, red first), PSIZE at location 2 (float), TEXCOORD n at location 3 + n.
// - Without a vertex shader (pre-transformed quads, fixed-function drawing) the pixel shader gets
//   "in vec2 vTex0;" and "in vec4 vColour;". A vertex shader hands the pixel shader "vColour"
//   (and "vTex0" where it has one); point sprites read gl_PointCoord.
// - A vertex shader writes gl_Position in the device's clip space (row-vector transforms, z
//   from 0 to w); the device converts it to GL's.
// - Texture stage n is the sampler uniform "s<n>" (sampler unit n).
// - The pixel shader writes "out vec4 outColour;".
// - Constants are plain uniforms named as the game names them; arrays of vectors are vec4[],
//   arrays of single floats float[]. A constant table's setters fail (D3DERR_INVALIDCALL) for a
//   name the source declares no uniform of, as a compiled shader has no such constant.
//
// Uploading the stored floats (ShaderConstantStore): each name's floats go, in order, into the
// uniform of that name by its declared GLSL type. float, vec2, vec3, vec4 and arrays of them take
// as many floats as they hold (SetVector stores 4 floats; a vec3 takes the first three). A mat4
// takes the 16 floats of a D3DXMATRIX in D3DX's row-major order (_11 _12 _13 _14 _21 ...),
// uploaded with glUniformMatrix4fv(..., transpose = GL_TRUE): the GLSL matrix then has the D3DX
// matrix's rows as its rows, and a shader writes Direct3D's row-vector mul(v, M) as `v * M`
// (for example `gl_Position = vec4(position, 1.0) * matWorldViewProj;`).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

// Constant values by name, as floats; looked up by any string type without making a key.
using ShaderConstantValues = std::map<std::string, std::vector<float>, std::less<>>;

// The values set through one constant table, by name, as floats. Shared by the table and the
// shader made from the same compile; version grows with every change.
struct ShaderConstantStore {
  ShaderConstantValues values;
  uint64_t version = 0;
  std::string file;  // the compile it belongs to, for logs and messages
  std::string entryPoint;
};

// The compiled code: a shader source ready to build, its entry point and profile, and the
// constants. The buffer's pointer, cast to const DWORD*, is what Create*Shader receives.
struct ShaderCode {
  static constexpr uint32_t kMagic = 0x54535643;  // identifies our code buffers
  uint32_t magic = kMagic;
  std::string file;
  std::string source;  // the full GLSL text to build, #version line included
  std::string entryPoint;
  std::string profile;  // "vs_2_0" or "ps_2_0"
  std::shared_ptr<ShaderConstantStore> constants;
};

// The code behind the argument of Create*Shader; null when it is not a buffer of ours.
inline const ShaderCode* ShaderCodeFrom(const DWORD* function) {
  if (function == nullptr) return nullptr;
  const auto* code = reinterpret_cast<const ShaderCode*>(function);
  return code->magic == ShaderCode::kMagic ? code : nullptr;
}
