// Cursor files: static ".cur" and animated ".ani", well-formed and broken, and the game's own.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/CursorFile.h"

namespace {

// The mask on each byte drops whatever lies above bit 15, and the low byte goes first, so 0x1234
// becomes the bytes 34 12. The braces build a two-character string, so zero bytes stay in it.
std::string Le16(uint32_t v) {
  return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
std::string Le32(uint32_t v) {
  // The low half goes first, which gives little-endian order over all four bytes: 22 becomes 16 00
  // 00 00 in hex.
  return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// PNG stores its lengths and sizes with the high byte first, the reverse of the cursor and RIFF
// containers around it.
std::string Be32(uint32_t v) {
  return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// A one-image cursor file around the image data (the entry says w x h).
std::string CurOf(const std::string& image, int w, int h, int hotX, int hotY) {
  // The 6-byte directory and its single 16-byte entry put the image at offset 22. Type 2 marks a
  // cursor, whose entry holds the hot spot. Width and height have one byte each, so 256 is cut to
  // 0, which is how the format writes 256.
  return Le16(0) + Le16(2) + Le16(1) + char(w) + char(h) + char(0) + char(0) + Le16(hotX) +
         Le16(hotY) + Le32(image.size()) + Le32(22) + image;
}

// A 32-bit DIB header for w x h pixels (its height counts the colour and the mask rows).
std::string DibHeader(uint32_t w, uint32_t h) {
  // The header is 40 bytes long and describes one plane of 32-bit pixels without compression. It
  // takes any size without building pixels, so a test can claim a huge image in a tiny file.
  return Le32(40) + Le32(w) + Le32(2 * h) + Le16(1) + Le16(32) + Le32(0) + Le32(w * h * 4) +
         Le32(0) + Le32(0) + Le32(0) + Le32(0);
}

// A one-image cursor of w x h pixels with a 32-bit DIB image.
std::string Cur(int w, int h, int hotX, int hotY) {
  std::string dib = DibHeader(w, h);
  dib += std::string(w * h * 4, '\x7f');
  // The mask has one bit per pixel, with rows padded to 4 bytes: a 4-pixel row takes (4 + 31) / 32
  // * 4 = 4 bytes and a 33-pixel row takes 8.
  dib += std::string(((w + 31) / 32) * 4 * h, '\0');
  return CurOf(dib, w, h, hotX, hotY);
}

// A PNG file that says it is w x h, without pixels: the parser reads its header and its chunks'
// lengths only.
std::string PngOf(uint32_t w, uint32_t h) {
  // The strings are given explicit lengths because the header's tail contains zero bytes, at which
  // a plain literal would end. Signature and header chunk take 8 + 25 = 33 bytes and the end chunk
  // 12 more, so cutting at 33 removes exactly the end chunk. The checksums are left at zero.
  return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) +
         std::string("\x08\x06\0\0\0", 5) + Be32(0) + Be32(0) + "IEND" + Be32(0);
}

// RIFF chunks start at even offsets. The padding byte after an odd body is not counted in the size
// field, so a reader has to skip it separately.
std::string Chunk(const std::string& tag, const std::string& body) {
  std::string out = tag + Le32(body.size()) + body;
  if (body.size() % 2) out += '\0';
  return out;
}

std::string Table(const std::vector<uint32_t>& values) {
  std::string out;
  for (uint32_t v : values) out += Le32(v);
  return out;
}

// Builds an animated cursor whose defaults form a valid file of two frames and two steps. Tests
// change single fields to break one rule at a time. In the flags, bit 0 says the frames are icons
// and bit 1 that a sequence table follows; nothing here sets bit 1 when a sequence is filled in.
struct Ani {
  uint32_t frames = 2, steps = 2, rate = 6, flags = 1;
  int iconSide = 4;
  std::vector<uint32_t> rates, sequence;
  int iconChunks = -1;  // -1: one per frame
  std::string Bytes() const {
    // Nine 32-bit fields make 36 bytes, and the first field states that size, itself included.
    std::string anih = Le32(36) + Le32(frames) + Le32(steps) + Le32(32) + Le32(32) + Le32(32) +
                       Le32(1) + Le32(rate) + Le32(flags);
    std::string body = "ACON" + Chunk("anih", anih);
    if (!rates.empty()) body += Chunk("rate", Table(rates));
    if (!sequence.empty()) body += Chunk("seq ", Table(sequence));
    std::string icons = "fram";
    int count = iconChunks < 0 ? static_cast<int>(frames) : iconChunks;
    // Frame i gets the hot spot (i, i), so a test can tell from the hot spot which frame it was
    // given.
    for (int i = 0; i < count; ++i) icons += Chunk("icon", Cur(iconSide, iconSide, i, i));
    body += Chunk("LIST", icons);
    // The RIFF size counts what follows the size field, the "ACON" tag included, so it is 8 less
    // than the file's length.
    return "RIFF" + Le32(body.size()) + body;
  }
};

bool Parse(const std::string& bytes, CursorFile* file) {
  return ParseCursorFile(std::vector<uint8_t>(bytes.begin(), bytes.end()), file);
}

TEST(CursorFileTest, StaticCursorKeepsItsHotSpot) {
  CursorFile file;
  ASSERT_TRUE(Parse(Cur(32, 32, 5, 9), &file));
  ASSERT_EQ(file.frames.size(), 1u);
  EXPECT_FALSE(file.Animated());
  EXPECT_EQ(file.frames[0].hotX, 5);
  EXPECT_EQ(file.frames[0].hotY, 9);
  EXPECT_FALSE(file.frames[0].png);
  // The rebuilt one-image file carries the same image data.
  EXPECT_EQ(file.frames[0].cur.size(), Cur(32, 32, 5, 9).size());
}

TEST(CursorFileTest, ImagesUpTo256PixelsASideAreTaken) {
  struct Case {
    const char* what;
    std::string bytes;
    bool png;
  };
  Ani mostFrames;
  // 128 is the largest frame count taken; BrokenFilesAreRefused tries 129. Images of one pixel
  // keep the file small.
  mostFrames.frames = mostFrames.steps = 128;
  mostFrames.iconSide = 1;
  const Case cases[] = {
      {"DIB of 256 x 256", Cur(256, 256, 0, 0), false},
      {"PNG of 256 x 256", CurOf(PngOf(256, 256), 0, 0, 0, 0), true},
      {"an animation of 128 frames", mostFrames.Bytes(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CursorFile file;
    ASSERT_TRUE(Parse(c.bytes, &file));
    EXPECT_EQ(file.frames[0].png, c.png);
  }
}

TEST(CursorFileTest, AnimatedCursorTakesRateAndSequenceFromTheFile) {
  Ani ani;
  ani.frames = 3;
  ani.steps = 4;
  // Four steps over three frames need a sequence, so both flag bits are set. The rate table has
  // one entry per step and replaces the header's rate: 3 jiffies are 3 * 1000 / 60 = 50 ms.
  ani.flags = 3;
  ani.sequence = {0, 1, 2, 1};
  ani.rates = {6, 3, 12, 6};
  CursorFile file;
  ASSERT_TRUE(Parse(ani.Bytes(), &file));
  EXPECT_TRUE(file.Animated());
  EXPECT_EQ(file.frames.size(), 3u);
  EXPECT_EQ(file.sequence, (std::vector<uint32_t>{0, 1, 2, 1}));
  EXPECT_EQ(file.stepMs, (std::vector<uint32_t>{100, 50, 200, 100}));  // jiffies of 1/60 s
  EXPECT_EQ(file.frames[2].hotX, 2);
}

TEST(CursorFileTest, AnimatedCursorWithoutTablesShowsFramesInOrderAtTheHeaderRate) {
  Ani ani;
  ani.frames = ani.steps = 3;
  // 30 jiffies are half a second, and without a rate table each step lasts that long.
  ani.rate = 30;
  CursorFile file;
  ASSERT_TRUE(Parse(ani.Bytes(), &file));
  EXPECT_EQ(file.sequence, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(file.stepMs, (std::vector<uint32_t>{500, 500, 500}));
}

TEST(CursorFileTest, BrokenFilesAreRefused) {
  // The flag promises a sequence whatever the table holds. With two frames, index 2 is out of
  // range, and an empty table leaves the chunk out altogether.
  auto withSequence = [](std::vector<uint32_t> sequence) {
    Ani ani;
    ani.flags = 3;
    ani.sequence = std::move(sequence);
    return ani;
  };
  Ani tooFewIcons;
  tooFewIcons.iconChunks = 1;
  Ani noIconFlag;
  noIconFlag.flags = 0;
  Ani noFrames;
  noFrames.frames = noFrames.steps = 0;
  Ani stepsWithoutSequence;
  stepsWithoutSequence.steps = 5;
  Ani shortRates;
  shortRates.rates = {6};
  Ani tooManyFrames;
  tooManyFrames.frames = tooManyFrames.steps = 129;
  tooManyFrames.iconSide = 1;
  std::string good = Ani().Bytes();
  std::string overrun = good;
  // The last icon chunk ends the file, so its start is found by counting back its 8 bytes of tag
  // and size and its body. That body is 22 + 40 + 64 + 16 = 142 bytes, an even number, so no
  // padding byte shifts the result. Offset 5 is the second byte of the size, which grows from 142
  // to 32654.
  size_t lastIcon = good.size() - (8 + Cur(4, 4, 0, 0).size());
  overrun[lastIcon + 5] = '\x7f';  // the last icon chunk's size now runs past the file

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "hello, world"},
      {"cursor directory cut short", Cur(8, 8, 0, 0).substr(0, 30)},
      {"image data cut short", Cur(8, 8, 0, 0).substr(0, 60)},
      {"RIFF of another kind", "RIFF" + Le32(4) + "WAVE"},
      {"RIFF size beyond the file", good.substr(0, good.size() - 10)},
      {"an icon chunk overruns", overrun},
      {"fewer icons than frames", tooFewIcons.Bytes()},
      {"frames that are not icons", noIconFlag.Bytes()},
      {"no frames", noFrames.Bytes()},
      {"more steps than frames and no sequence", stepsWithoutSequence.Bytes()},
      {"sequence names a missing frame", withSequence({0, 2}).Bytes()},
      {"sequence flag without a sequence", withSequence({}).Bytes()},
      {"rate table too short", shortRates.Bytes()},
      // Sizes that the image decoder would allocate without question.
      {"a DIB image of 100000 x 100000", CurOf(DibHeader(100000, 100000), 0, 0, 0, 0)},
      {"a DIB image of 257 x 16", CurOf(DibHeader(257, 16), 0, 16, 0, 0)},
      {"a DIB image of no rows", CurOf(DibHeader(16, 0), 16, 16, 0, 0)},
      {"a top-down DIB image", CurOf(DibHeader(16, 0x80000000u), 16, 16, 0, 0)},
      {"a PNG image of 20000 x 20000", CurOf(PngOf(20000, 20000), 0, 0, 0, 0)},
      {"a PNG image of 16 x 0", CurOf(PngOf(16, 0), 16, 16, 0, 0)},
      {"a PNG image without its header", CurOf(PngOf(16, 16).substr(0, 20), 16, 16, 0, 0)},
      // SDL2_image's PNG reader reads on past the end of its input, for ever with some files.
      {"a PNG image without its end", CurOf(PngOf(16, 16).substr(0, 33), 16, 16, 0, 0)},
      {"a PNG image whose chunk runs past its end",
       CurOf(PngOf(16, 16).substr(0, 33) + Be32(1000) + "tEXt", 16, 16, 0, 0)},
      {"an animation of 129 frames", tooManyFrames.Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CursorFile file;
    EXPECT_FALSE(Parse(c.bytes, &file));
    // A refused file must not leave frames behind, even if the fault lies after some good ones.
    EXPECT_TRUE(file.frames.empty());
  }
}

TEST(CursorFileTest, StepAtLoopsOverTheAnimation) {
  CursorFile file;
  // One round lasts 250 ms, and a step ends just before its last millisecond is full: 99 is still
  // step 0, 100 is step 1. 1100 leaves 100 after four rounds. The result is an index into the
  // sequence, so step 2 stands for frame 0 here.
  file.sequence = {0, 1, 0};
  file.stepMs = {100, 50, 100};
  struct Case {
    uint32_t ms;
    size_t step;
  };
  for (Case c : {Case{0, 0}, Case{99, 0}, Case{100, 1}, Case{149, 1}, Case{150, 2}, Case{249, 2},
                 Case{250, 0}, Case{1100, 1}})
    EXPECT_EQ(CursorStepAt(file, c.ms), c.step) << c.ms;
}

// A file that can't be opened yields an empty vector, which the parser refuses, so a wrong working
// folder shows up as a failed parse.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The game's own cursors (tests run in the data folder): one animated star with several frames
// and ten static ones, all with the same hot spot.
TEST(CursorFileTest, GameCursorsParseWithOneHotSpot) {
  CursorFile animated;
  ASSERT_TRUE(ParseCursorFile(ReadFile("Cursors/star_cursor.ani"), &animated));
  EXPECT_TRUE(animated.Animated());
  EXPECT_GE(animated.frames.size(), 4u);
  // The first frame's hot spot is the reference for the other frames and for the static cursors. A
  // difference would make the pointer jump when the image changes.
  int hotX = animated.frames[0].hotX, hotY = animated.frames[0].hotY;
  for (const CursorImage& frame : animated.frames) {
    EXPECT_EQ(frame.hotX, hotX);
    EXPECT_EQ(frame.hotY, hotY);
  }
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    CursorFile file;
    ASSERT_TRUE(ParseCursorFile(ReadFile("Cursors/star_cursor_static" + std::to_string(n) + ".cur"),
                                &file));
    EXPECT_FALSE(file.Animated());
    EXPECT_EQ(file.frames[0].hotX, hotX);
    EXPECT_EQ(file.frames[0].hotY, hotY);
  }
}

}  // namespace
