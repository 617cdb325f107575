// The helper library on the recording device: the maths against hand-computed values, images
// and the colour key, the sprite batch's quads and saved state, and the font's fallback.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "RenderTestSupport.h"
#include "platform/d3d9/d3dx/D3DXObjects.h"
#include "platform/d3d9/d3dx9.h"

namespace {

// Suits values of about one. Tests with larger coordinates or rounded angles pass a wider
// tolerance, because float rounding grows with the size of the values.
constexpr float kEps = 1e-5f;

void ExpectVector(const D3DXVECTOR3& v, float x, float y, float z, float eps = kEps) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

TEST(D3DXMath, PerspectiveIsLeftHandedWithDepthFromNearToFar) {
  D3DXMATRIX p;
  D3DXMatrixPerspectiveFovLH(&p, 0.7853982f, 1.3333334f, 1, 1000);
  // cot(pi/8) = 2.4142136; divided by the aspect 4/3: 1.8106602; 1000/999 = 1.001001.
  EXPECT_NEAR(p._11, 1.8106602f, kEps);
  EXPECT_NEAR(p._22, 2.4142136f, kEps);
  EXPECT_NEAR(p._33, 1.001001f, kEps);
  // With _34 at 1 and _44 at 0, w becomes the view-space z, and the division by w gives the
  // perspective. Depth is then (z * 1.001001 - 1.001001) / z, which is 0 at z = 1 and 1 at z =
  // 1000.
  EXPECT_EQ(p._34, 1.0f);
  EXPECT_NEAR(p._43, -1.001001f, kEps);
  EXPECT_EQ(p._44, 0.0f);
  EXPECT_EQ(p._12, 0.0f);
  D3DXVECTOR3 out, nearPoint(0, 0, 1), farPoint(0, 0, 1000);
  ExpectVector(*D3DXVec3TransformCoord(&out, &nearPoint, &p), 0, 0, 0);
  ExpectVector(*D3DXVec3TransformCoord(&out, &farPoint, &p), 0, 0, 1);
}

TEST(D3DXMath, MultiplyAppliesTheLeftMatrixFirstToRowVectors) {
  D3DXMATRIX move, scale, both;
  D3DXMatrixTranslation(&move, 1, 2, 3);
  D3DXMatrixIdentity(&scale);
  // Only the three axes are scaled. _44 stays 1, so w is not changed and the scale is not divided
  // away again.
  scale._11 = scale._22 = scale._33 = 2;
  D3DXMatrixMultiply(&both, &move, &scale);
  D3DXVECTOR3 out, origin(0, 0, 0);
  ExpectVector(*D3DXVec3TransformCoord(&out, &origin, &both), 2, 4, 6);  // moved, then scaled
  D3DXMATRIX product = move * scale;
  EXPECT_EQ(product._41, 2.0f);
  // Each result element needs a whole row and column of the inputs, so writing straight into an
  // input would spoil the later elements. _42 is the move's 2 times the scale's 2.
  D3DXMatrixMultiply(&move, &move, &scale);  // the output may be an input
  EXPECT_EQ(move._42, 4.0f);
}

TEST(D3DXMath, InverseUndoesAndSingularMatricesAreRefused) {
  D3DXMATRIX p, inverse, product;
  D3DXMatrixPerspectiveFovLH(&p, 0.7853982f, 1.3333334f, 1, 1000);
  float determinant = 0;
  // A null return is how the inverse reports a singular matrix, so the pointer is checked before
  // the results are used.
  ASSERT_NE(D3DXMatrixInverse(&inverse, &determinant, &p), nullptr);
  // xScale * yScale * det([[q, 1], [-q * zn, 0]]) with q = zf / (zf - zn): xScale * yScale * q.
  EXPECT_NEAR(determinant, 1.8106602f * 2.4142136f * 1.001001f, 1e-4f);
  // A matrix times its inverse must give the identity, whatever the order in which the inverse was
  // computed. This covers all 16 elements without listing the inverse by hand.
  D3DXMatrixMultiply(&product, &p, &inverse);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
  D3DXMATRIX singular = {};
  // A marker value: if the refused call wrote to its output, the 7 would be gone. The same call
  // passes null for the determinant, which is optional.
  inverse._11 = 7;
  EXPECT_EQ(D3DXMatrixInverse(&inverse, nullptr, &singular), nullptr);
  EXPECT_EQ(inverse._11, 7.0f);  // left untouched
}

TEST(D3DXMath, Transformation2DScalesAboutItsCentreRotatesAndTranslates) {
  D3DXVECTOR2 centre(64, 16), scaling(1.25f, 1.25f), translation(40, 400);
  D3DXMATRIX m;
  // The arguments are scaling centre, scaling rotation, scaling, rotation centre, rotation and
  // translation. Both rotations are zero, so only the scale and the move show in the result.
  D3DXMatrixTransformation2D(&m, &centre, 0, &scaling, &centre, 0, &translation);
  D3DXVECTOR3 out, corner(0, 0, 0), middle(64, 16, 0);
  // (0 - 64) * 1.25 + 64 + 40 = 24; (0 - 16) * 1.25 + 16 + 400 = 396.
  ExpectVector(*D3DXVec3TransformCoord(&out, &corner, &m), 24, 396, 0);
  // The scaling centre is the one point that scaling leaves in place, so it only moves: 64 + 40 =
  // 104 and 16 + 400 = 416.
  ExpectVector(*D3DXVec3TransformCoord(&out, &middle, &m), 104, 416, 0);

  D3DXVECTOR2 pivot(10, 0);
  // Null for the scaling or the translation means none. The point (20, 0) lies 10 right of the
  // pivot, so a quarter turn puts it 10 below, at (10, 10).
  D3DXMatrixTransformation2D(&m, nullptr, 0, nullptr, &pivot, 1.5707963f, nullptr);
  D3DXVECTOR3 east(20, 0, 0);
  // A quarter turn about (10, 0): screen y grows downward, so +x turns to +y.
  ExpectVector(*D3DXVec3TransformCoord(&out, &east, &m), 10, 10, 0, 1e-4f);
}

TEST(D3DXMath, UnprojectTakesViewportPixelsBackThroughTheCamera) {
  D3DXMATRIX projection, view, world;
  D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.3333334f, 1, 1000);
  D3DXMatrixTranslation(&view, 0, -150, 0);  // an eye at (0, 150, 0) looking along +z
  D3DXMatrixIdentity(&world);
  D3DVIEWPORT9 viewport = {0, 0, 800, 600, 0, 1};
  // The z of a screen point is its depth, 0 for the near plane and 1 for the far plane. The middle
  // pixel at depth 0 therefore lies on the view axis, 1 in front of the eye at (0, 150, 0).
  D3DXVECTOR3 out, centreNear(400, 300, 0), cornerFar(800, 0, 1);
  // The identity world matrix makes the result a world position. Undoing the view adds the eye's
  // height of 150 back, which is why the far corner's 414.2136 becomes 564.2136. That corner gets
  // a wide tolerance because small rounding errors are magnified by the distance of 1000.
  ExpectVector(*D3DXVec3Unproject(&out, &centreNear, &viewport, &projection, &view, &world), 0, 150,
               1, 1e-4f);
  // The top-right far corner: 1000 / 1.8106602 = 552.2848 right, 1000 / 2.4142136 = 414.2136 up.
  ExpectVector(*D3DXVec3Unproject(&out, &cornerFar, &viewport, &projection, &view, &world),
               552.2848f, 564.2136f, 1000, 0.05f);
}

TEST(D3DXMath, VectorHelpers) {
  D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0), out;
  ExpectVector(*D3DXVec3Cross(&out, &a, &b), 0, 0, 1);  // left-handed: x cross y is z
  // The zero vector has no direction. Normalising it must give zero rather than divide by a length
  // of zero and spread NaN through later maths.
  D3DXVECTOR3 v(3, 0, 4), zero(0, 0, 0);
  EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5);
  ExpectVector(*D3DXVec3Normalize(&out, &v), 0.6f, 0, 0.8f);
  ExpectVector(*D3DXVec3Normalize(&out, &zero), 0, 0, 0);
  D3DXMATRIX move;
  D3DXMatrixTranslation(&move, 5, 5, 5);
  ExpectVector(*D3DXVec3TransformNormal(&out, &v, &move), 3, 0, 4);  // directions ignore moves
}

// Gives each image test a temporary PNG path and a way to read back what the recording device
// holds.
class D3DXImages : public RecordingDeviceFixture {
 protected:
  void SetUp() override {
    RecordingDeviceFixture::SetUp();
    // The process id keeps test processes running at the same time from overwriting each other's
    // picture.
    path_ = ::testing::TempDir() + "d3dx_image_" + std::to_string(getpid()) + ".png";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    RecordingDeviceFixture::TearDown();
  }
  // Returns exactly count pixels. When the device has no contents for the resource, or too few,
  // they are all zero, so a comparison fails instead of reading past the end. Copying the bytes
  // avoids reading a byte buffer through a pointer of another type.
  std::vector<uint32_t> PixelsOf(const void* resource, size_t count) {
    const std::vector<uint8_t>* bytes = control->Contents(resource);
    std::vector<uint32_t> pixels(count);
    if (bytes != nullptr && bytes->size() >= count * 4)
      std::memcpy(pixels.data(), bytes->data(), count * 4);
    return pixels;
  }
  std::string path_;
};

TEST_F(D3DXImages, TheColourKeyTurnsExactlyThatColourTransparentBlack) {
  // Opaque cyan, cyan one step off, cyan at half alpha, red, from left to right.
  WritePng(path_, 4, 1, {0xFF00FFFF, 0xFF00FFFE, 0x8000FFFF, 0xFFFF0000});
  D3DXIMAGE_INFO info = {};
  ASSERT_EQ(D3DXGetImageInfoFromFileA(path_.c_str(), &info), D3D_OK);
  EXPECT_EQ(info.Width, 4u);
  EXPECT_EQ(info.Height, 1u);
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(info.Width, info.Height, D3DFMT_A8R8G8B8,
                                                D3DPOOL_DEFAULT, &surface, nullptr),
            D3D_OK);
  // The key is compared with all four channels, alpha included, so cyan at half alpha stays. A
  // matching pixel loses its colour as well as its alpha and becomes 0x00000000. The null
  // rectangles mean the whole image and the whole surface.
  ASSERT_EQ(D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, path_.c_str(), nullptr,
                                     D3DX_DEFAULT, 0xFF00FFFF, nullptr),
            D3D_OK);
  EXPECT_EQ(PixelsOf(surface, 4),
            (std::vector<uint32_t>{0x00000000, 0xFF00FFFE, 0x8000FFFF, 0xFFFF0000}));
  surface->Release();
}

TEST_F(D3DXImages, TexturesKeepTheImageSizeAndPixelsInTheManagedPool) {
  std::vector<uint32_t> pixels(3 * 5);
  // Each pixel gets a different value, so swapped rows or a wrong row pitch would show up. The odd
  // size of 3 x 5 would also reveal rounding to powers of two.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u + static_cast<uint32_t>(i);
  WritePng(path_, 3, 5, pixels);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device, path_.c_str(), &texture), D3D_OK);
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 3u);  // no rounding to powers of two
  EXPECT_EQ(desc.Height, 5u);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(PixelsOf(texture, pixels.size()), pixels);
  texture->Release();
}

TEST_F(D3DXImages, AMissingFileLeavesNothingAndSaysSoOnce) {
  // A pointer that is not null and is never followed. The failed call has to overwrite it with
  // null, which an initial null could not prove.
  IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(this);
  IDirect3DSurface9* surface = nullptr;
  // The surface is real, so the load below can fail only because of the file.
  device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &surface, nullptr);
  D3DXIMAGE_INFO info = {};
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(device, "Textures\\none.png", &texture)));
  EXPECT_TRUE(FAILED(D3DXGetImageInfoFromFileA("Models\\none.png", &info)));
  EXPECT_TRUE(FAILED(D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, "Models\\none.png",
                                              nullptr, D3DX_DEFAULT, 0xFF00FFFF, nullptr)));
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(texture, nullptr);
  // One line for each of the three functions, although two of them were asked for the same file.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3);
  EXPECT_NE(said.find("Textures\\none.png"), std::string::npos);
  EXPECT_EQ(control->LiveResources(D3DPOOL_MANAGED), 0);
  surface->Release();
}

// Used for the lengths, sizes and checksums of the PNG files built here, which all have the high
// byte first.
std::string Be32(uint32_t v) {
  return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// A PNG chunk: length, tag, data and the CRC of tag and data.
std::string PngChunk(const std::string& tag, const std::string& data) {
  // CRC-32 as PNG defines it: start with all ones, feed the bits lowest first, and invert at the
  // end.
  uint32_t crc = 0xFFFFFFFFu;
  // Reading the bytes as unsigned char matters: a signed char of 0x80 or more would be
  // sign-extended and disturb the upper bits of the checksum.
  for (unsigned char c : tag + data) {
    crc ^= c;
    // 0u - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is applied only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return Be32(data.size()) + tag + data + Be32(~crc);
}

// A well-formed PNG header that says w x h pixels, with no pixels behind it.
std::string PngClaiming(uint32_t w, uint32_t h) {
  // The checksums are right, so a refusal comes from the claimed size and not from a damaged
  // header. The end chunk is the last 12 bytes, which the "no end marker" case cuts off.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         PngChunk("IHDR", Be32(w) + Be32(h) + std::string("\x08\x06\0\0\0", 5)) +
         PngChunk("IEND", "");
}

// A fuzzed file whose tRNS chunk says it runs a megabyte past the end: SDL2_image's reader went on
// reading stale bytes for ever.
const char kEndlessPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00"
    "\x00\x02\x02\x03\x00\x00\x00\x02\xc6\x95\xf0\x00\x00\x00\x0c\x50\x4c\x54\x45\x00\x00\x00"
    "\xff\x00\x00\x00\xff\xff\xff\xff\xff\x68\x79\xdc\xb2\x00\x10\x00\x03\x74\x52\x4e\x53\x00"
    "\xff\x80\x84\xea\xbf\x8c\x00\x00\x00\x0c\x49\x44\x41\x54\x78\xda\x63\x90\x66\x78\x02\x00"
    "\x01\x39\x01\x00\x7b\x99\x42\x37\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

// Files that a decoder chosen by content, or one that believes the header or reads on past the
// end, would spend gigabytes or for ever on: each is refused before decoding, with one line
// naming the file.
TEST_F(D3DXImages, ImagesAreReadOnlyAsWholePngsOfAtMost2048PixelsASide) {
  // Turns file content into a function that writes it to a given path. The content is captured by
  // value because the returned function outlives the argument, and being a std::string it keeps
  // its zero bytes.
  auto bytes = [](std::string content) {
    return [content](const std::string& file) { std::ofstream(file, std::ios::binary) << content; };
  };
  // A case makes its file through a function because some are not plain bytes: a symbolic link, a
  // folder and a file stretched to 25 MiB.
  struct Case {
    const char* name;
    const char* suffix;
    std::function<void(const std::string&)> make;
    const char* said;
  };
  const Case cases[] = {
      {"another format under a .png name", ".png",
       bytes(std::string("gimp xcf file\0", 14) + Be32(60000) + Be32(60000)), "not a PNG file"},
      {"a header claiming 20000 x 20000", ".png", bytes(PngClaiming(20000, 20000)),
       "at most 2048 x 2048"},
      {"a header claiming no rows", ".png", bytes(PngClaiming(16, 0)), "at most 2048 x 2048"},
      {"a real picture one pixel too wide", ".png",
       [](const std::string& file) { WriteFlatPng(file, 2049, 1, 0xFFFFFFFF); },
       "at most 2048 x 2048"},
      {"a PNG under another name", ".bmp", bytes(PngClaiming(2, 2)), "only PNG files"},
      {"a chunk running past the end", ".png",
       bytes(std::string(kEndlessPng, sizeof kEndlessPng - 1)), "cut short"},
      {"no end marker", ".png", bytes(PngClaiming(2, 2).substr(0, PngClaiming(2, 2).size() - 12)),
       "cut short"},
      {"a device file", ".png",
       [](const std::string& file) { std::filesystem::create_symlink("/dev/zero", file); },
       "not a regular file"},
      {"a folder", ".png", [](const std::string& file) { std::filesystem::create_directory(file); },
       "not a regular file"},
      {"25 MiB", ".png",
       [](const std::string& file) {
         // The file begins as a small well-formed PNG, so only its length can be the reason for
         // the refusal.
         std::ofstream(file, std::ios::binary) << PngClaiming(16, 16);
         std::filesystem::resize_file(file, uintmax_t{25} << 20);  // sparse: nothing is written
       },
       "larger than 24 MiB"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file of its own: each message is said once per run.
    std::string file = path_ + std::to_string(++number) + c.suffix;
    // Something left by an earlier run would make create_symlink throw. Removing a link removes
    // the link itself and not the device it points to.
    std::filesystem::remove(file);
    c.make(file);
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info = {};
    ::testing::internal::CaptureStderr();
    // The same call is made twice to show that the second failure returns the same error but
    // prints nothing more.
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, file.c_str(), &texture), D3DXERR_INVALIDDATA);
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, file.c_str(), &texture), D3DXERR_INVALIDDATA);
    EXPECT_EQ(D3DXGetImageInfoFromFileA(file.c_str(), &info), D3DXERR_INVALIDDATA);
    std::string said = ::testing::internal::GetCapturedStderr();
    std::filesystem::remove(file);
    EXPECT_EQ(texture, nullptr);
    // Once for the texture (asked for twice), once for the information.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_NE(said.find(file), std::string::npos) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // Each refusal must come without a texture left behind in the managed pool.
    EXPECT_EQ(control->LiveResources(D3DPOOL_MANAGED), 0);
  }
}

TEST_F(D3DXImages, TheLargestPictureIsTheDevicesLargestTextureUpTo2048) {
  // Exactly at the limit and therefore taken; the refused picture of 2049 pixels is one wider. A
  // single row keeps the file small.
  WriteFlatPng(path_, 2048, 1, 0xFF102030);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device, path_.c_str(), &texture), D3D_OK);
  texture->Release();

  // A device that makes no texture wider than 1024 reads no picture wider either.
  device->Release();
  // The limit has to be set before CreateDevice, because the new device is expected to go on
  // refusing 1025 pixels after the setting is back at 8192.
  SetRecordingMaxTextureSize(1024);
  ASSERT_EQ(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                   D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
            D3D_OK);
  // The setting is shared by devices created later, so it goes back before the checks, and a
  // failed check can't pass the small limit on to other tests.
  SetRecordingMaxTextureSize(8192);
  // One pixel over this device's limit but well under 2048, so only the device's own limit can
  // refuse it.
  WriteFlatPng(path_, 1025, 1, 0xFF102030);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, path_.c_str(), &texture), D3DXERR_INVALIDDATA);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("at most 1024 x 1024"),
            std::string::npos);
  D3DXIMAGE_INFO info = {};
  // This function takes no device, so the general limit of 2048 applies and the same file is
  // accepted.
  EXPECT_EQ(D3DXGetImageInfoFromFileA(path_.c_str(), &info), D3D_OK);  // no device to ask
  EXPECT_EQ(info.Width, 1025u);
}

// Must match the vertex format the sprite draws with, D3DFVF_XYZRHW | D3DFVF_DIFFUSE |
// D3DFVF_TEX1, in order and size: 16 + 4 + 8 = 28 bytes. The recorded vertex bytes are read as
// this struct.
struct SpriteVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};

// Opens a scene with one sprite object and two textures of different sizes. Having two lets a test
// force a batch to end, since a draw call can use only one of them.
class D3DXSprites : public RecordingDeviceFixture {
 protected:
  void SetUp() override {
    RecordingDeviceFixture::SetUp();
    ASSERT_EQ(D3DXCreateSprite(device, &sprite), D3D_OK);
    device->CreateTexture(64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &other, nullptr);
    device->BeginScene();
    // Drops the calls made during the setup, so the log holds only what a test does itself.
    control->ClearLog();
  }
  void TearDown() override {
    device->EndScene();
    sprite->Release();
    texture->Release();
    other->Release();
    RecordingDeviceFixture::TearDown();
  }
  // Returns the vertices of the first draw call only, six for each quad. Quads flushed later,
  // after a change of texture, are not among them. No draw gives an empty vector, so a caller that
  // indexes the result must know that something was drawn.
  std::vector<SpriteVertex> Quads() {
    auto draws = control->Calls(RecordedKind::DrawUP);
    return draws.empty() ? std::vector<SpriteVertex>{} : VerticesOf<SpriteVertex>(*draws[0]);
  }
  ID3DXSprite* sprite = nullptr;
  IDirect3DTexture9* texture = nullptr;
  IDirect3DTexture9* other = nullptr;
};

// The extent of the first quad of a batch.
RECT Extent(const std::vector<SpriteVertex>& quad) {
  // The start values lie far outside any screen, so the first vertex replaces them all. Taking the
  // extremes makes the result independent of the order in which the two triangles list their
  // corners.
  float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
  for (size_t i = 0; i < 6 && i < quad.size(); ++i) {
    l = std::min(l, quad[i].x), t = std::min(t, quad[i].y);
    r = std::max(r, quad[i].x), b = std::max(b, quad[i].y);
  }
  // Back to whole pixels: the quad lies half a pixel up and left of the pixels it covers.
  return {LONG(l + 0.5f), LONG(t + 0.5f), LONG(r + 0.5f), LONG(b + 0.5f)};
}

TEST_F(D3DXSprites, AQuadCoversTheSourceRectangleAtThePositionLessTheCentre) {
  struct Case {
    const char* name;
    bool withRect;
    D3DXVECTOR3 centre;
    RECT expected;
    float u1, v1;
  };
  // The centre is subtracted from the position: 100 - 16 = 84 and 50 - 8 = 42. The texture is 64 x
  // 32, so the 32 x 16 source rectangle ends at u = 32 / 64 and v = 16 / 32, both 0.5. Without a
  // rectangle the quad has the full texture size.
  const Case cases[] = {
      {"whole texture", false, {0, 0, 0}, {100, 50, 164, 82}, 1, 1},
      {"source rectangle", true, {0, 0, 0}, {100, 50, 132, 66}, 0.5f, 0.5f},
      {"centred", true, {16, 8, 0}, {84, 42, 116, 58}, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control->ClearLog();
    RECT source = {0, 0, 32, 16};
    D3DXVECTOR3 position(100, 50, 0);
    sprite->Begin(D3DXSPRITE_ALPHABLEND);
    ASSERT_EQ(
        sprite->Draw(texture, c.withRect ? &source : nullptr, &c.centre, &position, 0x80FF0000),
        D3D_OK);
    sprite->End();
    auto draws = control->Calls(RecordedKind::DrawUP);
    // Indexing draws[0] relies on this check, which stops the test if nothing was recorded.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->primitive, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0]->primitiveCount, 2u);
    EXPECT_EQ(draws[0]->state.fvf, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    EXPECT_EQ(draws[0]->state.textures[0], texture);
    // The state is read from the recorded draw and not from the device, because End has already
    // put the device's state back by now.
    EXPECT_EQ(draws[0]->state.renderStates.at(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(draws[0]->state.renderStates.at(D3DRS_SRCBLEND), DWORD{D3DBLEND_SRCALPHA});
    EXPECT_EQ(draws[0]->state.renderStates.at(D3DRS_DESTBLEND), DWORD{D3DBLEND_INVSRCALPHA});
    auto quad = Quads();
    RECT extent = Extent(quad);
    EXPECT_EQ(extent.left, c.expected.left);
    EXPECT_EQ(extent.top, c.expected.top);
    EXPECT_EQ(extent.right, c.expected.right);
    EXPECT_EQ(extent.bottom, c.expected.bottom);
    // Extent rounds, and would give 100 for an edge at 99.5 as well as for one at 100. Only this
    // check on the raw vertex proves the half-pixel shift, which lines texels up with pixels in
    // Direct3D 9.
    EXPECT_FLOAT_EQ(quad[0].x, c.expected.left - 0.5f);
    float maxU = 0, maxV = 0;
    for (const SpriteVertex& v : quad) {
      maxU = std::max(maxU, v.u), maxV = std::max(maxV, v.v);
      EXPECT_EQ(v.colour, 0x80FF0000u);
      EXPECT_EQ(v.rhw, 1.0f);
    }
    EXPECT_FLOAT_EQ(maxU, c.u1);
    EXPECT_FLOAT_EQ(maxV, c.v1);
  }
}

TEST_F(D3DXSprites, TheTransformScalesAboutTheButtonCentre) {
  // A 128 x 32 button at (40, 400) drawn 1.25 times its size about its centre.
  D3DXVECTOR2 centre(64, 16), scaling(1.25f, 1.25f), translation(40, 400);
  D3DXMATRIX m;
  D3DXMatrixTransformation2D(&m, &centre, 0, &scaling, &centre, 0, &translation);
  IDirect3DTexture9* button = nullptr;
  device->CreateTexture(128, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &button, nullptr);
  sprite->Begin(D3DXSPRITE_ALPHABLEND);
  sprite->SetTransform(&m);
  RECT source = {0, 0, 128, 32};
  // Null for centre and position means the origin, so the matrix alone places the quad.
  sprite->Draw(button, &source, nullptr, nullptr, 0xFFFFFFFF);
  sprite->End();
  RECT extent = Extent(Quads());
  // Half the scaled width is 64 * 1.25 = 80 and half the height 16 * 1.25 = 20, around the centre
  // at (104, 416). That gives 104 + 80 = 184 on the right and 416 + 20 = 436 at the bottom.
  EXPECT_EQ(extent.left, 24);  // 40 + 64 - 80
  EXPECT_EQ(extent.top, 396);  // 400 + 16 - 20
  EXPECT_EQ(extent.right, 184);
  EXPECT_EQ(extent.bottom, 436);
  button->Release();
}

TEST_F(D3DXSprites, DrawsOfOneTextureShareABatchAndEndPutsTheStateBack) {
  IDirect3DVertexBuffer9* stream = nullptr;
  device->CreateVertexBuffer(48, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &stream, nullptr);
  // Only the position element is declared. Nothing is drawn with this declaration; it just has to
  // be a different one from the sprite's own vertex format, so that putting it back can be seen.
  D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                  D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  device->CreateVertexDeclaration(elements, &declaration);
  device->SetVertexDeclaration(declaration);
  // DrawPrimitiveUP clears stream 0 in Direct3D 9, so the sprite has to restore the buffer and its
  // stride explicitly.
  device->SetStreamSource(0, stream, 0, 24);
  device->SetTexture(0, other);
  // Depth writing and blending are set to the opposite of what the sprite uses, so a state that
  // End failed to restore would show.
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);

  D3DXVECTOR3 a(0, 0, 0), b(100, 0, 0);
  sprite->Begin(D3DXSPRITE_ALPHABLEND);
  sprite->Draw(texture, nullptr, nullptr, &a, 0xFFFFFFFF);
  sprite->Draw(texture, nullptr, nullptr, &b, 0xFFFFFFFF);
  // A draw call has a single texture, so this change flushes the two quads queued so far.
  sprite->Draw(other, nullptr, nullptr, &a, 0xFFFFFFFF);
  // A null texture is refused by itself: the batch stays open, and the quads already queued are
  // still drawn.
  EXPECT_EQ(sprite->Draw(nullptr, nullptr, nullptr, &a, 0xFFFFFFFF), D3DERR_INVALIDCALL);
  sprite->End();

  auto draws = control->Calls(RecordedKind::DrawUP);
  ASSERT_EQ(draws.size(), 2u);
  // Two quads of two triangles each, in one call.
  EXPECT_EQ(draws[0]->primitiveCount, 4u);
  EXPECT_EQ(draws[1]->state.textures[0], other);
  EXPECT_EQ(draws[0]->state.renderStates.at(D3DRS_ZWRITEENABLE), 0u);

  EXPECT_EQ(control->Declaration(), declaration);
  UINT offset = 0, stride = 0;
  EXPECT_EQ(control->StreamSource(&offset, &stride), stream);
  EXPECT_EQ(stride, 24u);
  // This texture was bound before Begin, and the batch bound the other one in between.
  EXPECT_EQ(control->Texture(0), other);
  EXPECT_EQ(control->RenderState(D3DRS_ZWRITEENABLE), 1u);
  EXPECT_EQ(control->RenderState(D3DRS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(control->SamplerState(0, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_WRAP});
  EXPECT_EQ(sprite->End(), D3DERR_INVALIDCALL);  // not open
  declaration->Release();
  stream->Release();
}

// A menu button's action frees the buttons' textures while the batch is open; the batch must still
// draw them, and let them go once drawn.
TEST_F(D3DXSprites, TheBatchKeepsAQueuedTextureAliveUntilItIsDrawn) {
  struct Case {
    const char* name;
    bool drawOtherBeforeEnd;  // the flush comes from a change of texture, not from End
  };
  for (const Case& c : {Case{"flushed by End", false}, Case{"flushed by the next texture", true}}) {
    SCOPED_TRACE(c.name);
    control->ClearLog();
    IDirect3DTexture9* button = nullptr;
    device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &button, nullptr);
    // Counted while the button's texture exists, so one less than this is expected once the batch
    // has let it go.
    int live = control->LiveResources(D3DPOOL_MANAGED);
    D3DXVECTOR3 position(10, 10, 0);
    sprite->Begin(D3DXSPRITE_ALPHABLEND);
    ASSERT_EQ(sprite->Draw(button, nullptr, nullptr, &position, 0xFFFFFFFF), D3D_OK);
    button->Release();  // the caller's last reference
    // The device still knows the texture although the caller has given up its reference, so the
    // sprite must hold one of its own.
    EXPECT_NE(control->Contents(button), nullptr);
    if (c.drawOtherBeforeEnd) sprite->Draw(other, nullptr, nullptr, &position, 0xFFFFFFFF);
    sprite->End();
    auto draws = control->Calls(RecordedKind::DrawUP);
    ASSERT_EQ(draws.size(), c.drawOtherBeforeEnd ? 2u : 1u);
    // Only the address is compared. The texture is already freed here and must not be used through
    // this pointer.
    EXPECT_EQ(draws[0]->state.textures[0], button);
    EXPECT_EQ(draws[0]->primitiveCount, 2u);
    // The sprite's reference goes with the flush, in both cases. Holding it longer would leak the
    // texture, and dropping it earlier would draw from freed memory.
    EXPECT_EQ(control->LiveResources(D3DPOOL_MANAGED), live - 1);  // freed once drawn
  }
}

TEST_F(D3DXSprites, TheFontFallsBackToTheRegisteredFileAndDrawsThroughTheBatch) {
  ID3DXFont* font = nullptr;
  ::testing::internal::CaptureStderr();
  // The return value is the number of fonts added, so 0 means that the file could not be
  // registered. The creation below then fails, which needs a process in which no other font file
  // has been registered yet.
  ASSERT_EQ(AddFontResourceA("no-such-font.ttf"), 0);
  EXPECT_TRUE(
      FAILED(D3DXCreateFontA(device, 20, 0, 400, 1, FALSE, 0, 0, 0, 0, "Face Nobody Has", &font)));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Face Nobody Has"), std::string::npos);

  std::string file = std::string(TESSIVANE_SOURCE_DIR) + "/data/VeLmArOtInE.ttf";
  ASSERT_EQ(AddFontResourceA(file.c_str()), 1);
  // The same request as before now succeeds, because an unknown face falls back to the registered
  // file.
  ASSERT_EQ(D3DXCreateFontA(device, 20, 0, 400, 1, FALSE, 0, 0, 0, 0, "Face Nobody Has", &font),
            D3D_OK);
  EXPECT_EQ(LiveD3DXObjects("font"), 1);
  // Right and bottom may stay zero: with DT_NOCLIP and no alignment flags, only the top left
  // corner places the text.
  RECT rect = {10, 20, 0, 0};
  sprite->Begin(D3DXSPRITE_ALPHABLEND);
  // A length of -1 means the text ends at its zero byte. The font only queues its quads in the
  // sprite, so they reach the device at End.
  int height = font->DrawTextA(sprite, "Hi\nthere", -1, &rect, DT_NOCLIP, 0xFF00FF00);
  sprite->End();
  EXPECT_GE(height, 40);  // two lines of at least the asked height
  auto draws = control->Calls(RecordedKind::DrawUP);
  ASSERT_EQ(draws.size(), 1u);
  // "Hi" has 2 visible characters and "there" has 5; the line break adds no quad. One draw call
  // shows that all glyphs share a texture.
  EXPECT_EQ(draws[0]->primitiveCount, 2u * 7);  // one quad per visible character
  for (const SpriteVertex& v : Quads()) EXPECT_EQ(v.colour, 0xFF00FF00u);
  font->Release();
  // The count returns to zero only if nothing else, such as the sprite, still holds the font.
  EXPECT_EQ(LiveD3DXObjects("font"), 0);
}

// Damaged fonts: glyphs larger than the glyph atlas's rows of 512 pixels are left out (drawn as
// nothing, advancing as far as the font says), said once, and the rest of the font draws as
// usual. One font has a "W" wider and a "T" taller than that; the other a negative line height
// at 16 units an em, which makes every glyph too large.
TEST_F(D3DXSprites, GlyphsLargerThanTheAtlasAreLeftOutAndSaidOnce) {
  struct Case {
    const char* file;
    size_t quads;  // drawn for "AWTA"
    const char* message;
  };
  const Case cases[] = {
      {"oversized_glyphs.ttf", 2, ": 2 glyphs are larger than the atlas"},
      {"damaged_metrics.ttf", 0, ": 95 glyphs are larger than the atlas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string file = std::string(TESSIVANE_SOURCE_DIR) + "/tests/data/fonts/" + c.file;
    // The font made below is expected to come from this file, although earlier tests and cases may
    // have registered others.
    ASSERT_EQ(AddFontResourceA(file.c_str()), 1);
    ::testing::internal::CaptureStderr();
    // The font is made and drawn twice, with one capture around both rounds, to show that the
    // message is not repeated for the second one.
    for (int made = 0; made < 2; ++made) {
      ID3DXFont* font = nullptr;
      ASSERT_EQ(D3DXCreateFontA(device, 20, 0, 400, 1, FALSE, 0, 0, 0, 0, "", &font), D3D_OK);
      control->ClearLog();
      RECT rect = {10, 20, 0, 0};
      sprite->Begin(D3DXSPRITE_ALPHABLEND);
      font->DrawTextA(sprite, "AWTA", -1, &rect, DT_NOCLIP, 0xFFFFFFFF);
      sprite->End();
      font->Release();
      std::vector<SpriteVertex> quads = Quads();
      // In "AWTA" only the two "A"s fit the first font's atlas, giving 12 vertices. In the second
      // font no glyph fits, so nothing is drawn at all.
      EXPECT_EQ(quads.size(), c.quads * 6);  // six vertices a quad
      // The "W" still advances by its 30000 font units: 600 pixels at 50 units a pixel.
      if (quads.size() == 12) {
        // Vertex 6 is the first corner of the second "A", and vertex 0 the same corner of the
        // first. Their distance contains the advances of the glyphs between them, so leaving out
        // the "W" must not pull the text together.
        EXPECT_GE(quads[6].x - quads[0].x, 600.0f);
      }
    }
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    // The first and the last match being at the same place means that the message occurs once. The
    // check before it rules out the case where both searches find nothing.
    EXPECT_EQ(said.find("larger than the atlas"), said.rfind("larger than the atlas")) << said;
  }
}

}  // namespace
