// The overlay text list and its pass: lines kept in order, removed by text one at a time, drawn
// opaque from whole pixels through the open sprite batch.
#include "RenderTestSupport.h"
#include "render/TextOverlay.h"

namespace {

class TextOverlayTest : public RendererFixture {
 protected:
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const TextMessage& line : renderer->textList) texts.push_back(line.text);
    return texts;
  }
  // The text pass as the frame runs it, returning the glyph quads it drew.
  std::vector<const RecordedCall*> DrawPass() {
    control->ClearLog();
    renderer->device->BeginScene();
    renderer->sprite->Begin(D3DXSPRITE_ALPHABLEND);
    DrawTextOverlay();
    renderer->sprite->End();
    renderer->device->EndScene();
    return control->Calls(RecordedKind::DrawUP);
  }
};

struct GlyphVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};

TEST_F(TextOverlayTest, RemoveTakesTheFirstEqualLineOnlyAndIgnoresUnknownTexts) {
  Direct3DObj::AddText("Stars: 3", 10, 10, 255, 255, 255);
  Direct3DObj::AddText("Charge", 10, 30, 255, 0, 0);
  Direct3DObj::AddText("Stars: 3", 10, 50, 0, 255, 0);
  Direct3DObj::RemoveText("Stars: 3 ");  // not byte for byte
  Direct3DObj::RemoveText("Stars");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Stars: 3", "Charge", "Stars: 3"}));

  Direct3DObj::RemoveText("Stars: 3");
  ASSERT_EQ(Texts(), (std::vector<std::string>{"Charge", "Stars: 3"}));
  EXPECT_EQ(renderer->textList.back().green, 255);  // the one added first went
  Direct3DObj::RemoveText("Stars: 3");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Charge"}));
}

TEST_F(TextOverlayTest, AnEmptyListDrawsNothing) {
  EXPECT_TRUE(DrawPass().empty());
}

TEST_F(TextOverlayTest, LinesAreDrawnInOrderOpaqueFromWholePixels) {
  Direct3DObj::AddText("H", 80.9f, 40.99f, 0x12, 0x34, 0x56);
  Direct3DObj::AddText("H", 200, 300, 255, 255, 255);
  auto draws = DrawPass();
  ASSERT_EQ(draws.size(), 1u);  // one texture: one batch for both lines
  auto quads = VerticesOf<GlyphVertex>(*draws[0]);
  ASSERT_EQ(quads.size(), 12u);  // two glyphs, six vertices each
  float left = quads[0].x, top = quads[0].y;
  for (int i = 0; i < 6; ++i) {
    left = std::min(left, quads[i].x);
    top = std::min(top, quads[i].y);
    EXPECT_EQ(quads[i].colour, 0xFF123456u);
    EXPECT_EQ(quads[i + 6].colour, 0xFFFFFFFFu);
  }
  // The glyph's cell starts at column 80 and row 40: its quad edge lies half a pixel before.
  EXPECT_FLOAT_EQ(left, 79.5f);
  EXPECT_FLOAT_EQ(top, 39.5f);
  EXPECT_GT(quads[6].x, 190.0f);
}

TEST_F(TextOverlayTest, LinesStayAcrossStateChangesInInsertionOrder) {
  gGameState = 3;
  Direct3DObj::AddText("first", 0, 0, 1, 2, 3);
  gGameState = 2;
  Direct3DObj::AddText("second", 0, 0, 1, 2, 3);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(DrawPass().size(), 1u);
}

}  // namespace
