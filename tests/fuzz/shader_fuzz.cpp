// Arbitrary bytes as a shader source file through the shader compiler front end on the null
// backend, at the entry points and profiles the game uses: the comment and uniform scans, the
// entry-point check, the constant table's setters by the game's constant names, and the shader
// made from the code.
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/d3d9/recording/RecordingDevice.h"

namespace {

struct Entry {
  const char* name;
  const char* profile;
};
constexpr Entry kEntries[] = {{"main", "ps_2_0"}, {"main", "vs_2_0"}, {"DownSample", "ps_2_0"}};

void SetConstants(IDirect3DDevice9* device, ID3DXConstantTable* table) {
  D3DXVECTOR4 vectors[4] = {};
  D3DXMATRIX matrix;
  D3DXMatrixIdentity(&matrix);
  table->SetFloat(device, "fExposure", 1.0f);
  table->SetVector(device, "tint", &vectors[0]);
  table->SetVectorArray(device, "tcOffsets", vectors, 4);
  table->SetMatrix(device, "matWorldViewProj", &matrix);
}

void Compile(IDirect3DDevice9* device, const std::string& file, const Entry& entry) {
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  ID3DXConstantTable* table = nullptr;
  HRESULT result = D3DXCompileShaderFromFileA(file.c_str(), nullptr, nullptr, entry.name,
                                              entry.profile, 0, &code, &errors, &table);
  if (errors != nullptr) errors->Release();
  if (FAILED(result)) {
    if (code != nullptr || table != nullptr) std::abort();
    return;
  }
  SetConstants(device, table);
  const auto* function = static_cast<const DWORD*>(code->GetBufferPointer());
  if (entry.profile[0] == 'p') {
    IDirect3DPixelShader9* shader = nullptr;
    if (FAILED(device->CreatePixelShader(function, &shader))) std::abort();
    shader->Release();
  } else {
    IDirect3DVertexShader9* shader = nullptr;
    if (FAILED(device->CreateVertexShader(function, &shader))) std::abort();
    shader->Release();
  }
  code->Release();
  table->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IDirect3DDevice9* device = FuzzDevice();
  std::string file = WriteFuzzFile("shader.psh", data, size);
  for (const Entry& entry : kEntries) Compile(device, file, entry);
  RecordingDevice()->ClearLog();
  return 0;
}
