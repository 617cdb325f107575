// The text font: a TrueType face rendered once by SDL2_ttf into a glyph atlas (a managed
// A8R8G8B8 texture, white with coverage in alpha) and drawn glyph by glyph through a sprite
// batch, which tints it with the text colour. Characters are bytes (Latin-1); printable ASCII is
// in the atlas and other characters are drawn as '?'.
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Path.h"
#include "platform/Report.h"
#include "platform/d3d9/d3dx/D3DXCommon.h"
#include "platform/win32/win32.h"

namespace {

constexpr int kFirstGlyph = 32;
constexpr int kLastGlyph = 126;
constexpr UINT kAtlasWidth = 512;
constexpr int kGlyphPadding = 1;

struct Glyph {
  RECT source;  // in the atlas
  int advance;
};

std::string Lowered(std::string text) {
  std::string out;
  for (unsigned char c : text)
    if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
  return out;
}

// An installed font file named after the face ("Segoe Print" finds segoeprint.ttf), searched in
// the system's font folders; empty when there is none.
std::string InstalledFontFile(const std::string& face) {
  std::string wanted = Lowered(face);
  if (wanted.empty()) return {};
  for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) continue;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::filesystem::path& path = it->path();
      std::string extension = Lowered(path.extension().string());
      if ((extension == "ttf" || extension == "otf") && Lowered(path.stem().string()) == wanted)
        return path.string();
    }
  }
  return {};
}

// A glyph is at most as wide as the atlas, and no taller, so that it fits a row of it and a font
// cannot make the atlas larger than 95 such rows.
bool FitsAtlas(int64_t width, int64_t height) {
  return width <= int64_t{kAtlasWidth} && height <= int64_t{kAtlasWidth};
}

bool EnsureTtf() {
  return TTF_WasInit() > 0 || TTF_Init() == 0;
}

class Font : public CountedObject<ID3DXFont> {
 public:
  Font(IDirect3DDevice9* device, IDirect3DTexture9* atlas, std::array<Glyph, 128> glyphs,
       int lineHeight)
      : CountedObject("font"),
        device_(device),
        atlas_(atlas),
        glyphs_(glyphs),
        lineHeight_(lineHeight) {
    device_->AddRef();
  }

  int DrawTextA(ID3DXSprite* sprite, LPCSTR text, int count, RECT* rect, DWORD format,
                D3DCOLOR colour) override {
    if (text == nullptr || rect == nullptr) return 0;
    size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    ID3DXSprite* batch = sprite;
    if (batch == nullptr) {
      if (FAILED(D3DXCreateSprite(device_, &batch))) return 0;
      batch->Begin(D3DXSPRITE_ALPHABLEND);
    }
    int lines = 1;
    float x = static_cast<float>(rect->left);
    float y = static_cast<float>(rect->top);
    for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\n') {
        x = static_cast<float>(rect->left);
        y += static_cast<float>(lineHeight_);
        ++lines;
        continue;
      }
      const Glyph& glyph = glyphs_[c >= kFirstGlyph && c <= kLastGlyph ? c : '?'];
      if (glyph.source.right > glyph.source.left) {
        D3DXVECTOR3 position(x, y, 0);
        batch->Draw(atlas_, &glyph.source, nullptr, &position, colour);
      }
      x += static_cast<float>(glyph.advance);
    }
    if (batch != sprite) {
      batch->End();
      batch->Release();
    }
    return lines * lineHeight_;
  }

 protected:
  ~Font() override {
    atlas_->Release();
    device_->Release();
  }

 private:
  IDirect3DDevice9* device_;
  IDirect3DTexture9* atlas_;
  std::array<Glyph, 128> glyphs_;
  int lineHeight_;
};

// Opens the face so that its line height is the asked height in pixels (a cell height, as the
// height of the original font call means).
TTF_Font* OpenAtHeight(const std::string& file, int height, bool bold, bool italic) {
  TTF_Font* font = TTF_OpenFont(file.c_str(), height);
  if (font == nullptr) return nullptr;
  int measured = TTF_FontHeight(font);
  if (measured > 0 && measured != height) {
    int points = std::max(1, (height * height + measured / 2) / measured);
    TTF_SetFontSize(font, points);
  }
  TTF_SetFontStyle(font, (bold ? TTF_STYLE_BOLD : 0) | (italic ? TTF_STYLE_ITALIC : 0));
  return font;
}

}  // namespace

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, int height, UINT width, UINT weight,
                        UINT mipLevels, BOOL italic, DWORD charSet, DWORD outputPrecision,
                        DWORD quality, DWORD pitchAndFamily, LPCSTR faceName, ID3DXFont** font) {
  if (font == nullptr) return D3DERR_INVALIDCALL;
  *font = nullptr;
  if (device == nullptr || height == 0) return D3DERR_INVALIDCALL;
  std::string face = faceName != nullptr ? faceName : "";
  std::string file = InstalledFontFile(face);
  if (file.empty() && LastRegisteredFontFile() != nullptr) file = LastRegisteredFontFile();
  if (file.empty()) {
    std::fprintf(stderr, "D3DXCreateFontA: no font file for the face \"%s\"\n", face.c_str());
    return D3DXERR_INVALIDDATA;
  }
  if (!EnsureTtf()) {
    std::fprintf(stderr, "D3DXCreateFontA: %s\n", TTF_GetError());
    return E_FAIL;
  }
  TTF_Font* ttf = OpenAtHeight(GamePath(file), std::abs(height), weight >= 600, italic != FALSE);
  if (ttf == nullptr) {
    std::fprintf(stderr, "D3DXCreateFontA: cannot open \"%s\": %s\n", file.c_str(), TTF_GetError());
    return D3DXERR_INVALIDDATA;
  }

  // Render every glyph, then pack them in rows into the atlas.
  int lineHeight = TTF_FontLineSkip(ttf);
  std::array<SDL_Surface*, 128> rendered = {};
  std::array<Glyph, 128> glyphs = {};
  const SDL_Colour white = {255, 255, 255, 255};
  int penX = 0, penY = 0, rowHeight = 0;
  int tooLarge = 0;
  for (int c = kFirstGlyph; c <= kLastGlyph; ++c) {
    int minX, maxX, minY, maxY, advance = 0;
    TTF_GlyphMetrics(ttf, static_cast<Uint16>(c), &minX, &maxX, &minY, &maxY, &advance);
    glyphs[c].advance = advance;
    // The size of the picture the glyph would render to, known before it is rendered (a damaged
    // font can ask for hundreds of megabytes a glyph).
    const char text[2] = {static_cast<char>(c), '\0'};
    int glyphWidth = 0, glyphHeight = 0;
    if (TTF_SizeUTF8(ttf, text, &glyphWidth, &glyphHeight) != 0 ||
        !FitsAtlas(glyphWidth, glyphHeight)) {
      ++tooLarge;
      continue;
    }
    SDL_Surface* glyph = TTF_RenderGlyph_Blended(ttf, static_cast<Uint16>(c), white);
    if (glyph == nullptr) continue;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(glyph, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(glyph);
    if (argb == nullptr) continue;
    if (!FitsAtlas(argb->w, argb->h)) {
      SDL_FreeSurface(argb);
      ++tooLarge;
      continue;
    }
    if (penX + argb->w > static_cast<int>(kAtlasWidth)) {
      penX = 0;
      penY += rowHeight + kGlyphPadding;
      rowHeight = 0;
    }
    glyphs[c].source = {penX, penY, penX + argb->w, penY + argb->h};
    rendered[c] = argb;
    penX += argb->w + kGlyphPadding;
    rowHeight = std::max(rowHeight, argb->h);
  }
  TTF_CloseFont(ttf);
  if (tooLarge > 0) {
    ReportOnce("D3DXCreateFontA: \"" + file + "\": " + std::to_string(tooLarge) +
               " glyphs are larger than the atlas (" + std::to_string(kAtlasWidth) +
               " pixels) at height " + std::to_string(std::abs(height)) + "; they are left out");
  }
  UINT atlasHeight = static_cast<UINT>(std::max(1, penY + rowHeight));

  std::vector<uint32_t> pixels(size_t{kAtlasWidth} * atlasHeight, 0);
  for (int c = kFirstGlyph; c <= kLastGlyph; ++c) {
    SDL_Surface* argb = rendered[c];
    if (argb == nullptr) continue;
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(argb->pixels) + size_t(y) * argb->pitch);
      for (int x = 0; x < argb->w; ++x) {
        uint32_t alpha = row[x] >> 24;
        pixels[size_t(glyphs[c].source.top + y) * kAtlasWidth + glyphs[c].source.left + x] =
            (alpha << 24) | 0x00FFFFFF;
      }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
  }

  IDirect3DTexture9* atlas = nullptr;
  HRESULT result = device->CreateTexture(kAtlasWidth, atlasHeight, 1, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, &atlas, nullptr);
  if (FAILED(result)) return result;
  D3DLOCKED_RECT locked = {};
  if (FAILED(result = atlas->LockRect(0, &locked, nullptr, 0))) {
    atlas->Release();
    return result;
  }
  CopyPixelRows(pixels.data(), kAtlasWidth, atlasHeight, locked);
  atlas->UnlockRect(0);
  *font = new Font(device, atlas, glyphs, lineHeight);
  return D3D_OK;
}
