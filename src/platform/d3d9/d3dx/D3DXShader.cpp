// The shader compiler front end: reads a GLSL content file, wraps it for its entry point (see
// ShaderCode.h), has the current backend check it, and hands out the code, the messages and a
// constant table that stores constants by name for the shader made from that code.
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/Path.h"
#include "platform/Report.h"
#include "platform/d3d9/D3D9Backend.h"
#include "platform/d3d9/ShaderText.h"
#include "platform/d3d9/d3dx/D3DXCommon.h"

namespace {

// Compiled code (a ShaderCode object) or a message text with its terminating zero.
class Buffer : public CountedObject<ID3DXBuffer> {
 public:
  explicit Buffer(std::unique_ptr<ShaderCode> code)
      : CountedObject("buffer"), code_(std::move(code)) {}
  explicit Buffer(const std::string& text)
      : CountedObject("buffer"), text_(text.begin(), text.end()) {
    text_.push_back('\0');
  }
  void* GetBufferPointer() override {
    return code_ ? static_cast<void*>(code_.get()) : static_cast<void*>(text_.data());
  }
  DWORD GetBufferSize() override {
    return code_ ? static_cast<DWORD>(sizeof(ShaderCode)) : static_cast<DWORD>(text_.size());
  }

 private:
  std::unique_ptr<ShaderCode> code_;
  std::vector<char> text_;
};

class ConstantTable : public CountedObject<ID3DXConstantTable> {
 public:
  ConstantTable(std::shared_ptr<ShaderConstantStore> store, std::set<std::string> uniforms)
      : CountedObject("constant table"), store_(std::move(store)), uniforms_(std::move(uniforms)) {}

  HRESULT SetFloat(IDirect3DDevice9* device, D3DXHANDLE constant, float value) override {
    return Store(device, constant, &value, 1);
  }
  HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE constant, const float* values,
                        UINT count) override {
    return Store(device, constant, values, count);
  }
  HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE constant,
                    const D3DXVECTOR4* vector) override {
    return Store(device, constant, reinterpret_cast<const float*>(vector), vector ? 4 : 0);
  }
  HRESULT SetVectorArray(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXVECTOR4* vectors,
                         UINT count) override {
    return Store(device, constant, reinterpret_cast<const float*>(vectors), count * 4);
  }
  HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant,
                    const D3DXMATRIX* matrix) override {
    return Store(device, constant, matrix ? &matrix->m[0][0] : nullptr, matrix ? 16 : 0);
  }
  HRESULT SetValue(IDirect3DDevice9* device, D3DXHANDLE constant, const void* data,
                   UINT bytes) override {
    if (bytes % sizeof(float) != 0) return D3DERR_INVALIDCALL;
    return Store(device, constant, static_cast<const float*>(data), bytes / sizeof(float));
  }

 private:
  static_assert(sizeof(D3DXVECTOR4) == 4 * sizeof(float));
  static_assert(sizeof(D3DXMATRIX) == 16 * sizeof(float));

  HRESULT Store(IDirect3DDevice9* device, D3DXHANDLE constant, const float* values, UINT count) {
    if (constant == nullptr || values == nullptr || count == 0) return D3DERR_INVALIDCALL;
    if (uniforms_.count(constant) == 0) return D3DERR_INVALIDCALL;
    store_->values[constant].assign(values, values + count);
    ++store_->version;
    if (D3D9Backend* backend = CurrentD3D9Backend())
      backend->ConstantSet(device, *store_, constant);
    return D3D_OK;
  }

  std::shared_ptr<ShaderConstantStore> store_;
  std::set<std::string> uniforms_;
};

// The names of the uniforms the text declares. The scan is kept by text: the game compiles its
// final pass every frame.
std::set<std::string> DeclaredUniforms(const std::string& source) {
  constexpr size_t kKeptTexts = 64;
  static std::map<std::string, std::set<std::string>> scanned;
  auto found = scanned.find(source);
  if (found != scanned.end()) return found->second;
  if (scanned.size() >= kKeptTexts) scanned.clear();
  return scanned.emplace(source, UniformNames(WithoutComments(source))).first->second;
}

// A failure is reported once per file, entry point and message, since the game compiles some
// shaders every frame.
HRESULT Fail(const std::string& message, ID3DXBuffer** errors) {
  ReportOnce("D3DXCompileShaderFromFileA: " + message);
  if (errors != nullptr) *errors = new Buffer(message);
  return E_FAIL;
}

}  // namespace

HRESULT D3DXCompileShaderFromFileA(LPCSTR file, const void* defines, void* include,
                                   LPCSTR entryPoint, LPCSTR profile, DWORD flags,
                                   ID3DXBuffer** shader, ID3DXBuffer** errors,
                                   ID3DXConstantTable** constants) {
  if (shader != nullptr) *shader = nullptr;
  if (errors != nullptr) *errors = nullptr;
  if (constants != nullptr) *constants = nullptr;
  if (file == nullptr || entryPoint == nullptr || profile == nullptr || shader == nullptr)
    return D3DERR_INVALIDCALL;
  D3D9Backend* backend = CurrentD3D9Backend();
  if (backend == nullptr) return D3DERR_INVALIDCALL;

  std::ifstream in(GamePath(file), std::ios::binary);
  if (!in) return Fail(std::string(file) + ": cannot open the file", errors);
  std::stringstream text;
  text << in.rdbuf();

  auto code = std::make_unique<ShaderCode>();
  code->file = file;
  code->entryPoint = entryPoint;
  code->profile = profile;
  code->source = "#version 330 core\n#define ENTRY_" + code->entryPoint + " 1\n" + text.str();
  if (code->entryPoint != "main") code->source += "\nvoid main() { " + code->entryPoint + "(); }\n";
  code->constants = std::make_shared<ShaderConstantStore>();
  code->constants->file = file;
  code->constants->entryPoint = entryPoint;

  std::string messages;
  if (!backend->CompileShader(*code, &messages))
    return Fail(messages.empty() ? std::string(file) + ": does not compile" : messages, errors);

  if (constants != nullptr)
    *constants = new ConstantTable(code->constants, DeclaredUniforms(code->source));
  *shader = new Buffer(std::move(code));
  return D3D_OK;
}
