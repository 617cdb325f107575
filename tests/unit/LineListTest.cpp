// Line sets: the vertex build and the one lock, copy and draw per set, on the renderer's
// recording device.
#include "RenderTestSupport.h"
#include "render/LineList.h"

namespace {

// Gives every test an empty set with room for ten lines, inside an open scene and with a cleared
// log, so that the calls a test counts are its own.
class LineListTest : public RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    lines.capacity = 10;
    // A line takes two vertices of 16 bytes (three floats and a colour), so ten lines need 10 * 32
    // = 320 bytes; the size has to agree with the capacity set above.
    renderer->device->CreateVertexBuffer(10 * 32, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT,
                                         &lines.vertexBuffer, nullptr);
    renderer->device->BeginScene();
    control->ClearLog();
  }
  void TearDown() override {
    renderer->device->EndScene();
    lines.Clear();
    // The fixture made the buffer, so it releases it here, ahead of the base teardown, and leaves
    // no dangling pointer in the set.
    if (lines.vertexBuffer != nullptr) lines.vertexBuffer->Release();
    lines.vertexBuffer = nullptr;
    RendererFixture::TearDown();
  }
  // Line i stands at x = i and carries i in its colour, so a vertex shows which line and which end
  // it came from.
  void AddTen() {
    for (int i = 0; i < 10; ++i)
      lines.AddLine(0xFF000000u + i, D3DXVECTOR3(i, 0, 100), D3DXVECTOR3(i, 1, 100));
  }
  LineList lines;
};

TEST_F(LineListTest, TenSegmentsBuildTwentyVerticesAndDrawAsOneLineList) {
  AddTen();
  lines.BuildVertices();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(lines.vertices[2 * i].x, float(i));
    EXPECT_EQ(lines.vertices[2 * i].y, 0.0f);
    EXPECT_EQ(lines.vertices[2 * i + 1].y, 1.0f);
    EXPECT_EQ(lines.vertices[2 * i].colour, 0xFF000000u + i);
    EXPECT_EQ(lines.vertices[2 * i + 1].colour, 0xFF000000u + i);
  }
  // Lighting starts on, so the 0 recorded with the draw shows that Draw itself turned it off.
  renderer->device->SetRenderState(D3DRS_LIGHTING, TRUE);
  lines.Draw();

  auto locks = control->Calls(RecordedKind::Lock);
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0]->offset, 0u);
  EXPECT_EQ(locks[0]->size, 320u);
  EXPECT_EQ(locks[0]->flags, 0u);
  auto draws = control->Calls(RecordedKind::Draw);
  ASSERT_EQ(draws.size(), 1u);
  const RecordedCall& draw = *draws[0];
  EXPECT_EQ(draw.result, D3D_OK);
  EXPECT_EQ(draw.primitive, D3DPT_LINELIST);
  EXPECT_EQ(draw.startVertex, 0u);
  EXPECT_EQ(draw.primitiveCount, 10u);
  EXPECT_EQ(draw.stride, 16u);
  EXPECT_EQ(draw.state.fvf, D3DFVF_XYZ | D3DFVF_DIFFUSE);
  EXPECT_EQ(draw.state.renderStates.at(D3DRS_LIGHTING), 0u);
  auto drawn = VerticesOf<LineVertex>(draw);
  ASSERT_EQ(drawn.size(), 20u);
  // Vertex 19 is 2 * 9 + 1, the end point of the last line.
  EXPECT_EQ(drawn[19].x, 9.0f);
  EXPECT_EQ(drawn[19].y, 1.0f);
  // Afterwards lighting is on and the format stays position and colour.
  EXPECT_EQ(control->RenderState(D3DRS_LIGHTING), 1u);
  EXPECT_EQ(control->Fvf(), D3DFVF_XYZ | D3DFVF_DIFFUSE);
}

TEST_F(LineListTest, AnEmptyOrClearedSetDrawsNothingAndLeavesLightingAsItWas) {
  // A draw that goes through leaves lighting on, so lighting still off afterwards shows that Draw
  // returned before touching it.
  renderer->device->SetRenderState(D3DRS_LIGHTING, FALSE);
  lines.Draw();
  AddTen();
  lines.BuildVertices();
  lines.Clear();
  lines.Draw();
  EXPECT_TRUE(control->Log().empty());
  EXPECT_EQ(control->RenderState(D3DRS_LIGHTING), 0u);
  EXPECT_NE(lines.vertices, nullptr);
  EXPECT_NE(lines.vertexBuffer, nullptr);
}

TEST_F(LineListTest, ADrawNeverReachesPastTheBufferOrTheBuiltVertices) {
  AddTen();
  lines.BuildVertices();
  lines.AddLine(0xFFFFFFFF, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));  // not built, no room
  lines.Draw();
  auto locks = control->Calls(RecordedKind::Lock);
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0]->size, 320u);
  EXPECT_EQ(control->Calls(RecordedKind::Draw)[0]->primitiveCount, 10u);

  // Four lines are 8 vertices, so 8 * 16 = 128 bytes are locked although the set holds more lines.
  lines.capacity = 4;  // a buffer for fewer lines than the set holds
  lines.BuildVertices();
  control->ClearLog();
  lines.Draw();
  EXPECT_EQ(control->Calls(RecordedKind::Lock)[0]->size, 128u);
  EXPECT_EQ(control->Calls(RecordedKind::Draw)[0]->primitiveCount, 4u);
}

TEST_F(LineListTest, ASetWhoseLockFailsDrawsNothingThatFrame) {
  AddTen();
  lines.BuildVertices();
  renderer->device->SetRenderState(D3DRS_LIGHTING, TRUE);
  // Only the next lock fails; the second Draw below succeeds from the same built vertices, without
  // a rebuild.
  control->FailBufferLocks(1);
  lines.Draw();
  EXPECT_TRUE(control->Calls(RecordedKind::Draw).empty());
  EXPECT_TRUE(control->Calls(RecordedKind::Unlock).empty());
  EXPECT_EQ(control->RenderState(D3DRS_LIGHTING), 1u);
  lines.Draw();
  EXPECT_EQ(control->Calls(RecordedKind::Draw).size(), 1u);
}

}  // namespace
