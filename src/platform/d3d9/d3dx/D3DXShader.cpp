// The shader compiler front end: reads a GLSL content file, wraps it for its entry point (see
// ShaderCode.h), has the current backend check it, and hands out the code, the messages and a
// constant table that stores constants by name for the shader made from that code. A compile of
// text that a kept compile was made from hands out the kept code and table again (KeptCompiles).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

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
  const ShaderCode* code() const { return code_.get(); }

 private:
  std::unique_ptr<ShaderCode> code_;
  std::vector<char> text_;
};

class ConstantTable : public CountedObject<ID3DXConstantTable> {
 public:
  // Names found without making a key from the handle.
  using Names = std::set<std::string, std::less<>>;

  ConstantTable(std::shared_ptr<ShaderConstantStore> store, Names uniforms)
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

  // Allocates only when a name is stored for the first time (or with more floats than before):
  // the handle is looked up as it is, and the floats are refilled in place.
  HRESULT Store(IDirect3DDevice9* device, D3DXHANDLE constant, const float* values, UINT count) {
    if (constant == nullptr || values == nullptr || count == 0) return D3DERR_INVALIDCALL;
    std::string_view name(constant);
    if (uniforms_.find(name) == uniforms_.end()) return D3DERR_INVALIDCALL;
    auto slot = store_->values.find(name);
    if (slot == store_->values.end())
      slot = store_->values.emplace(std::string(name), std::vector<float>()).first;
    slot->second.assign(values, values + count);
    ++store_->version;
    if (D3D9Backend* backend = CurrentD3D9Backend()) backend->ConstantSet(device, *store_, name);
    return D3D_OK;
  }

  std::shared_ptr<ShaderConstantStore> store_;
  Names uniforms_;
};

// Compiles kept for the next compile of the same file at the same entry point and profile. The
// game compiles its final pass every frame so that an edited file shows on the next frame; while
// the file's text stays the same, the kept code and table are handed out again instead of new
// ones, and the compile allocates nothing. They are handed out only while the cache holds the
// last reference to both and no shader made from the code lives, since two live compiles must not
// share their constants; otherwise the compile makes new ones, as it does for changed text.
class KeptCompiles {
 public:
  // The kept compile of this text, with one more reference to each object for the caller; false
  // when there is none free.
  bool HandOut(const D3D9Backend* backend, const char* file, const char* entryPoint,
               const char* profile, const std::string& text, ID3DXBuffer** shader,
               ID3DXConstantTable** constants) {
    Entry* kept = Find(backend, file, entryPoint, profile);
    if (kept == nullptr || kept->text != text || !kept->Free()) return false;
    kept->code->AddRef();
    *shader = kept->code;
    if (constants != nullptr) {
      kept->constants->AddRef();
      *constants = kept->constants;
    }
    return true;
  }

  // Keeps a new compile (one reference to each object), in place of the earlier one of its file,
  // entry point and profile.
  void Keep(const D3D9Backend* backend, const char* file, const char* entryPoint,
            const char* profile, const std::string& text, Buffer* code, ConstantTable* constants) {
    Entry* kept = Find(backend, file, entryPoint, profile);
    if (kept == nullptr) {
      if (kept_.size() >= kKeptCompiles) {
        kept_.front().Drop();
        kept_.erase(kept_.begin());
      }
      kept = &kept_.emplace_back();
      kept->backend = backend;
      kept->file = file;
      kept->entryPoint = entryPoint;
      kept->profile = profile;
    }
    kept->Drop();
    kept->text = text;
    code->AddRef();
    constants->AddRef();
    kept->code = code;
    kept->constants = constants;
  }

 private:
  static constexpr size_t kKeptCompiles = 16;

  struct Entry {
    const D3D9Backend* backend = nullptr;
    std::string file, entryPoint, profile, text;
    Buffer* code = nullptr;
    ConstantTable* constants = nullptr;

    // The code's constants are shared by the code and the table only: no shader holds them.
    bool Free() const {
      return code->References() == 1 && constants->References() == 1 &&
             code->code()->constants.use_count() == 2;
    }
    void Drop() {
      if (code != nullptr) code->Release();
      if (constants != nullptr) constants->Release();
      code = nullptr;
      constants = nullptr;
    }
  };

  Entry* Find(const D3D9Backend* backend, const char* file, const char* entryPoint,
              const char* profile) {
    for (Entry& kept : kept_)
      if (kept.backend == backend && kept.file == file && kept.entryPoint == entryPoint &&
          kept.profile == profile)
        return &kept;
    return nullptr;
  }

  std::vector<Entry> kept_;
};

// Never destroyed: its objects unregister from the helper library's registry, which may be gone
// by the time static objects are destroyed at exit.
KeptCompiles& TheKeptCompiles() {
  static KeptCompiles* kept = new KeptCompiles;
  return *kept;
}

// The whole file into text, reusing the string's storage; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* text) {
  int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  text->clear();
  char chunk[4096];
  ssize_t got = 0;
  while ((got = read(file, chunk, sizeof chunk)) > 0) text->append(chunk, static_cast<size_t>(got));
  close(file);
  return got == 0;
}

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

  // Kept from call to call, so that reading an unchanged file allocates nothing.
  static std::string path, text;
  GamePath(file, &path);
  if (!ReadWholeFile(path, &text))
    return Fail(std::string(file) + ": cannot open the file", errors);
  if (TheKeptCompiles().HandOut(backend, file, entryPoint, profile, text, shader, constants))
    return D3D_OK;

  auto code = std::make_unique<ShaderCode>();
  code->file = file;
  code->entryPoint = entryPoint;
  code->profile = profile;
  code->source = "#version 330 core\n#define ENTRY_" + code->entryPoint + " 1\n" + text;
  if (code->entryPoint != "main") code->source += "\nvoid main() { " + code->entryPoint + "(); }\n";
  code->constants = std::make_shared<ShaderConstantStore>();
  code->constants->file = file;
  code->constants->entryPoint = entryPoint;

  std::string messages;
  if (!backend->CompileShader(*code, &messages))
    return Fail(messages.empty() ? std::string(file) + ": does not compile" : messages, errors);

  const auto& uniforms = DeclaredUniforms(code->source);
  auto* table = new ConstantTable(code->constants, {uniforms.begin(), uniforms.end()});
  auto* buffer = new Buffer(std::move(code));
  TheKeptCompiles().Keep(backend, file, entryPoint, profile, text, buffer, table);
  *shader = buffer;
  if (constants != nullptr)
    *constants = table;
  else
    table->Release();
  return D3D_OK;
}
