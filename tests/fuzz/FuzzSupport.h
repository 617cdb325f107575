// What the fuzz targets that read files share: a private folder for the files an input becomes
// (removed at exit), and a recording device to load them on.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Backends.h"
#include "platform/d3d9/d3d9.h"

// The folder, made on the first call. Its name is never destroyed: the removal at exit needs it.
inline const std::string& FuzzFolder() {
  static const std::string& folder = *[] {
    auto* made = new std::string(
        (std::filesystem::temp_directory_path() / "tessivane_fuzz_XXXXXX").string());
    if (mkdtemp(made->data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(FuzzFolder()); });
    return made;
  }();
  return folder;
}

// Writes the input as the file of that name in the folder and returns its path.
inline std::string WriteFuzzFile(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = FuzzFolder() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

// A device of the recording backend, of its default 800 x 600 (the null backends are chosen on
// the first call). It and its system object live to the end of the run.
inline IDirect3DDevice9* FuzzDevice() {
  static IDirect3D9* direct3D = nullptr;
  static IDirect3DDevice9* device = [] {
    UseNullBackends();
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params = {};
    params.Windowed = TRUE;
    IDirect3DDevice9* made = nullptr;
    if (direct3D == nullptr ||
        FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &made)))
      std::abort();
    return made;
  }();
  return device;
}
