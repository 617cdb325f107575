// The helper library (images with the colour key, the sprite batch, shaders compiled from files
// with constant tables) drawing through the real OpenGL device.
#include <fstream>

#include "GLTestDevice.h"
#include "platform/d3d9/d3dx9.h"

namespace gltest {
namespace {

// Writes an RGBA PNG from ARGB values, row 0 first, and returns its path.
std::string WritePng(const std::string& name, int width, int height,
                     const std::vector<D3DCOLOR>& argb) {
  // The packed ARGB8888 layout matches a D3DCOLOR bit for bit, so no channels are reordered; argb
  // must hold width * height values.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  // Copied row by row because SDL may pad rows, making pitch larger than width * 4.
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, &argb[y * width],
                width * 4);
  std::string path = (OutputDirectory() / name).string();
  IMG_SavePNG(surface, path.c_str());
  SDL_FreeSurface(surface);
  return path;
}

// The stream is a temporary, closed at the end of its statement, so the file is complete when the
// path is returned.
std::string WriteText(const std::string& name, const std::string& text) {
  std::string path = (OutputDirectory() / name).string();
  std::ofstream(path) << text;
  return path;
}

// The alpha of c is dropped and 1 returned instead, to match what the back buffer reads back:
// 0xFFFFFF00 gives (1, 1, 0, 1).
Rgba Colour(D3DCOLOR c) {
  return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, 1.0f};
}

using HelperLibraryTest = DeviceFixture;

TEST_F(HelperLibraryTest, ImageSurfaceWithColourKeyCopiedOntoTheBackBuffer) {
  // A 3 x 2 image whose cyan pixels are the colour key.
  const std::vector<D3DCOLOR> pixels = {0xFFFF0000, 0xFF00FFFF, 0xFF0000FF,
                                        0xFF00FFFF, 0xFFFFFF00, 0xFF00FF00};
  std::string file = WritePng("keyed.png", 3, 2, pixels);
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileA(file.c_str(), &info), D3D_OK);
  Ref<IDirect3DSurface9> image;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(info.Width, info.Height, D3DFMT_A8R8G8B8,
                                                 D3DPOOL_DEFAULT, image.out(), nullptr),
            D3D_OK);
  // The key is compared with its alpha, hence the top byte 0xFF. Matching pixels become
  // transparent black, and StretchRect copies without blending, so they arrive as black.
  ASSERT_EQ(D3DXLoadSurfaceFromFileA(image.get(), nullptr, nullptr, file.c_str(), nullptr,
                                     D3DX_DEFAULT, 0xFF00FFFF, nullptr),
            D3D_OK);
  Ref<IDirect3DSurface9> back;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out());
  // The image has no white, so a keyed pixel that was skipped instead of written would show.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
  ASSERT_EQ(device_->StretchRect(image.get(), nullptr, back.get(), nullptr, D3DTEXF_NONE), D3D_OK);
  Image shown = ReadBackBuffer();
  shown.Save("colour_key");
  // Each image pixel covers 800 / 3 by 300 screen pixels; the keyed ones are black.
  const std::vector<D3DCOLOR> expected = {0xFFFF0000, 0xFF000000, 0xFF0000FF,
                                          0xFF000000, 0xFFFFFF00, 0xFF00FF00};
  // The points sampled are the middles of the stretched pixels, x = 133, 400, 667 and y = 150,
  // 450, far from the edges where rounding decides.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_TRUE(Near(shown.At(133 + x * 267, 150 + y * 300), Colour(expected[y * 3 + x])))
          << x << ", " << y;
}

TEST_F(HelperLibraryTest, SpriteDrawnAtAPositionWithScaleAndTint) {
  // 4 x 4: top-left quadrant red, top-right green, bottom-left blue, bottom-right half-transparent
  // white.
  std::vector<D3DCOLOR> texels(16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      texels[y * 4 + x] =
          y < 2 ? (x < 2 ? 0xFFFF0000 : 0xFF00FF00) : (x < 2 ? 0xFF0000FF : 0x80FFFFFF);
  std::string file = WritePng("sprite.png", 4, 4, texels);
  Ref<IDirect3DTexture9> texture;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, file.c_str(), texture.out()), D3D_OK);
  Ref<ID3DXSprite> sprite;
  ASSERT_EQ(D3DXCreateSprite(device_, sprite.out()), D3D_OK);

  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(sprite->Begin(D3DXSPRITE_ALPHABLEND), D3D_OK);
  D3DXVECTOR2 scale(10.0f, 10.0f);
  D3DXMATRIX transform;
  // Null centres and translation leave a pure scaling about the origin, which enlarges the drawing
  // position as well as the image.
  D3DXMatrixTransformation2D(&transform, nullptr, 0.0f, &scale, nullptr, 0.0f, nullptr);
  sprite->SetTransform(&transform);
  D3DXVECTOR3 position(20.0f, 10.0f, 0.0f);
  // Scaled ten times about the origin: the 4 x 4 image at (20, 10) covers (200, 100)-(240, 140).
  ASSERT_EQ(sprite->Draw(texture.get(), nullptr, nullptr, &position, 0xFFFF80FF), D3D_OK);
  ASSERT_EQ(sprite->End(), D3D_OK);
  Image shown = ReadBackBuffer();
  shown.Save("sprite");
  // Serves both as the tint's green and as the last quadrant's alpha, about 0.502. White there is
  // tinted to (1, 0.502, 1), then blended over black to (0.502, 0.252, 0.502).
  const float half = 0x80 / 255.0f;
  // The first four points lie near the image's corners, away from the quadrant borders at x = 220
  // and y = 120; the last four lie just outside its sides and must keep the clear colour.
  struct Case {
    UINT x, y;
    Rgba colour;
  } cases[] = {{201, 101, {1, 0, 0, 1}}, {238, 101, {0, half, 0, 1}},
               {201, 138, {0, 0, 1, 1}}, {238, 138, {half, half * half, half, 1}},
               {199, 101, {0, 0, 0, 1}}, {241, 138, {0, 0, 0, 1}},
               {220, 99, {0, 0, 0, 1}},  {220, 141, {0, 0, 0, 1}}};
  for (const Case& c : cases)
    EXPECT_TRUE(Near(shown.At(c.x, c.y), c.colour, 0.02f)) << c.x << ", " << c.y;
}

TEST_F(HelperLibraryTest, SpriteOfATextureReleasedBeforeEndIsStillDrawn) {
  std::string file = WritePng("button.png", 2, 2, std::vector<D3DCOLOR>(4, 0xFF00FF00));
  // A plain pointer, not a Ref: the reference is given up by hand between Draw and End, and a Ref
  // would release it again at the end of the scope.
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, file.c_str(), &texture), D3D_OK);
  Ref<ID3DXSprite> sprite;
  ASSERT_EQ(D3DXCreateSprite(device_, sprite.out()), D3D_OK);

  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(sprite->Begin(D3DXSPRITE_ALPHABLEND), D3D_OK);
  D3DXVECTOR3 position(100.0f, 100.0f, 0.0f);
  ASSERT_EQ(sprite->Draw(texture, nullptr, nullptr, &position, 0xFFFFFFFF), D3D_OK);
  texture->Release();  // the caller's last reference; the batch holds its own
  ASSERT_EQ(sprite->End(), D3D_OK);
  Image shown = ReadBackBuffer();
  // With no transform set, the 2 x 2 image covers (100, 100)-(102, 102). The fixture's check for
  // resources left alive also requires the batch to give its reference back.
  EXPECT_TRUE(Near(shown.At(101, 101), {0, 1, 0, 1}, 0.02f));
}

TEST_F(HelperLibraryTest, ShaderCompiledFromAFileWithConstantsSetByName) {
  std::string pixelFile = WriteText("Tint.psh", kTintPixelText);
  std::string vertexFile = WriteText("Move.vsh", R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
uniform mat4 matWorldViewProj;
out vec4 vColour;
out vec2 vTex0;
void main() {
  gl_Position = vec4(aPosition, 1.0) * matWorldViewProj;
  vColour = aColour;
  vTex0 = vec2(0.0);
}
)");
  Ref<ID3DXBuffer> pixelCode, vertexCode, errors;
  Ref<ID3DXConstantTable> pixelTable, vertexTable;
  ASSERT_EQ(D3DXCompileShaderFromFileA(pixelFile.c_str(), nullptr, nullptr, "Tint", "ps_2_0", 0,
                                       pixelCode.out(), errors.out(), pixelTable.out()),
            D3D_OK);
  // Calling errors.out() again first releases any buffer from the first compile, so one Ref serves
  // both.
  ASSERT_EQ(D3DXCompileShaderFromFileA(vertexFile.c_str(), nullptr, nullptr, "main", "vs_2_0", 0,
                                       vertexCode.out(), errors.out(), vertexTable.out()),
            D3D_OK);
  Ref<IDirect3DPixelShader9> pixel;
  Ref<IDirect3DVertexShader9> vertex;
  ASSERT_EQ(device_->CreatePixelShader(static_cast<const DWORD*>(pixelCode->GetBufferPointer()),
                                       pixel.out()),
            D3D_OK);
  ASSERT_EQ(device_->CreateVertexShader(static_cast<const DWORD*>(vertexCode->GetBufferPointer()),
                                        vertex.out()),
            D3D_OK);

  // A float target stores values above 1 unclamped, as the expected 2.0 and 3.25 need.
  Target target;
  MakeTarget(64, 64, D3DFMT_A32B32G32R32F, &target);

  // The shader reads just weights[1] and offsets[1]; the other elements hold values that would
  // give a wrong colour if the arrays were indexed or laid out wrongly.
  D3DXVECTOR4 tint(0.5f, 1.0f, 1.5f, 1.0f);
  const float weights[3] = {0.0f, 2.0f, 0.0f};
  const D3DXVECTOR4 offsets[2] = {{7, 7, 7, 7}, {0.0f, 0.0f, 0.25f, 0.0f}};
  EXPECT_EQ(pixelTable->SetVector(device_, "tint", &tint), D3D_OK);
  EXPECT_EQ(pixelTable->SetFloatArray(device_, "weights", weights, 3), D3D_OK);
  EXPECT_EQ(pixelTable->SetVectorArray(device_, "offsets", offsets, 2), D3D_OK);
  D3DXMATRIX move;
  D3DXMatrixTranslation(&move, 0.5f, 0.0f, 0.0f);
  EXPECT_EQ(vertexTable->SetMatrix(device_, "matWorldViewProj", &move), D3D_OK);

  // A square over the left half of clip space, moved right by a quarter of the target.
  struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
  } strip[4] = {{-1, 1, 0.5f, 0xFFFFFFFF},
                {0, 1, 0.5f, 0xFFFFFFFF},
                {-1, -1, 0.5f, 0xFFFFFFFF},
                {0, -1, 0.5f, 0xFFFFFFFF}};
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
  // XYZ, not XYZRHW: pre-transformed vertices would bypass the vertex shader and its translation.
  device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  device_->SetVertexShader(vertex.get());
  device_->SetPixelShader(pixel.get());
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof strip[0]), D3D_OK);
  device_->SetVertexShader(nullptr);
  device_->SetPixelShader(nullptr);
  Image image = Read(target.surface.get());
  // The colour is tint * 2 + offsets[1], so blue is 1.5 * 2 + 0.25 = 3.25. The move of 0.5 in clip
  // space is 16 pixels, so the square fills columns 16 to 47; 15 and 48 keep the cleared zeros,
  // alpha included.
  EXPECT_TRUE(Near(image.At(32, 32), {1.0f, 2.0f, 3.25f, 2.0f}, 1e-4f));
  EXPECT_TRUE(Near(image.At(15, 32), {0, 0, 0, 0}, 1e-4f));
  EXPECT_TRUE(Near(image.At(48, 32), {0, 0, 0, 0}, 1e-4f));
}

}  // namespace
}  // namespace gltest
