// Drawing particle systems through the ring of batches on the recording device, and the game's
// rows of the device-reset release and restore lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SimulationFixture.h"
#include "game/GameDeviceResources.h"
#include "game/particles/PFireworks.h"
#include "game/particles/PGun.h"
#include "game/particles/PStarSky.h"
#include "game/particles/Warp.h"

namespace {

struct LockDraw {
  UINT lockOffset;
  DWORD lockFlags;
};

class ParticleRender : public RenderingTest {
 protected:
  // The pointers refer to recorded calls, so the tests ask for them again after clearing the log.
  std::vector<const RecordedCall*> Locks() const { return recording->Calls(RecordedKind::Lock); }
  std::vector<const RecordedCall*> Draws() const { return recording->Calls(RecordedKind::Draw); }
};

// A system with fixed particles, capacity and batch.
class FixedSystem : public PSystem {
 public:
  // The capacity is the length of the ring in vertices and the batch is the part locked at a time.
  // Position x and the red channel both carry the index, so a vertex can be traced to its
  // particle.
  FixedSystem(uint32_t capacity, uint32_t batch, int count) : PSystem(16, capacity, batch) {
    for (int i = 0; i < count; ++i) {
      AddParticle(D3DCOLOR_ARGB(255, i % 256, 2, 3), 16);
      particles.back().position = {float(i), 2, 100};
    }
  }
  // Neither override does anything, so particles stay as placed and the tests see the effects of
  // Render alone.
  void ResetParticle(Particle*) override {}
  void Update(float) override {}
};

TEST_F(ParticleRender, InitMakesTheRingBufferAndLoadsTheTexture) {
  FixedSystem system(128, 64, 0);
  EXPECT_TRUE(system.Init("Textures\\glow.png"));
  ASSERT_NE(system.vertexBuffer, nullptr);
  ASSERT_NE(system.texture, nullptr);
  bool found = false;
  for (const RecordedResource& r : recording->Resources()) {
    if (r.object != system.vertexBuffer) continue;
    found = true;
    // Each vertex takes 24 bytes, so the ring of 128 is 3072 bytes long.
    EXPECT_EQ(r.length, 128u * 24);
    EXPECT_EQ(r.usage, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS);
    EXPECT_EQ(r.fvf, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(r.pool, D3DPOOL_DEFAULT);
  }
  EXPECT_TRUE(found);
  FixedSystem missing(128, 64, 0);
  // A missing texture makes Init report failure, but the buffer is made all the same: the two do
  // not depend on each other.
  EXPECT_FALSE(missing.Init("Textures\\no_such_texture.png"));
  EXPECT_NE(missing.vertexBuffer, nullptr);
  EXPECT_EQ(missing.texture, nullptr);
}

TEST_F(ParticleRender, AnEmptySystemDrawsNothingAndTouchesNoState) {
  FixedSystem system(128, 64, 0);
  system.Init("Textures\\glow.png");
  // Both states are set opposite to what drawing a fireworks burst needs, and the log is cleared
  // afterwards, so any state call by Render would show up in it.
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  recording->ClearLog();
  system.Render();
  EXPECT_TRUE(recording->Log().empty());
  EXPECT_EQ(recording->RenderState(D3DRS_POINTSPRITEENABLE), 0u);
  EXPECT_EQ(system.vbOffset, 0u);
}

TEST_F(ParticleRender, SuccessiveFramesAlternateBetweenTheTwoHalvesOfTheRing) {
  FixedSystem system(128, 64, 10);
  system.Init("Textures\\glow.png");
  recording->ClearLog();
  // A frame locks a whole batch even for 10 particles, and the next frame starts at the next
  // batch, not at vertex 10. The third frame finds the ring used up and starts again at 0.
  for (int frame = 0; frame < 4; ++frame) system.Render();
  auto locks = Locks();
  auto draws = Draws();
  ASSERT_EQ(locks.size(), 4u);
  ASSERT_EQ(draws.size(), 4u);
  for (int frame = 0; frame < 4; ++frame) {
    bool first = frame % 2 == 0;
    EXPECT_EQ(locks[frame]->offset, first ? 0u : 64u * 24) << frame;
    EXPECT_EQ(locks[frame]->size, 64u * 24);
    // Discarding at the start gives fresh memory while the device may still read the old. In the
    // second half no-overwrite promises to leave vertices already handed over alone, so neither
    // lock has to wait.
    EXPECT_EQ(locks[frame]->flags, first ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE) << frame;
    EXPECT_EQ(draws[frame]->primitive, D3DPT_POINTLIST);
    EXPECT_EQ(draws[frame]->startVertex, first ? 0u : 64u) << frame;
    EXPECT_EQ(draws[frame]->primitiveCount, 10u);
    EXPECT_EQ(draws[frame]->result, D3D_OK);
    EXPECT_EQ(draws[frame]->state.streamStride, 24u);
  }
}

TEST_F(ParticleRender, AFullBatchIsDrawnInTheLoopAndTheNextFrameDiscards) {
  // Exactly one batch of particles, the edge between drawing inside the loop and drawing the rest
  // after it.
  FixedSystem system(2048, 1024, 1024);
  system.Init("Textures\\glow.png");
  recording->ClearLog();
  system.Render();
  auto locks = Locks();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->startVertex, 0u);
  EXPECT_EQ(draws[0]->primitiveCount, 1024u);
  // After the full batch the loop locks the next one before it knows that no particle is left.
  // That second lock gets no draw, but it still uses up its part of the ring.
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_EQ(locks[0]->flags, D3DLOCK_DISCARD);
  EXPECT_EQ(locks[1]->offset, 1024u * 24);
  EXPECT_EQ(locks[1]->flags, D3DLOCK_NOOVERWRITE);
  // The position now equals the capacity, so the next frame must wrap to 0 before it locks.
  EXPECT_EQ(system.vbOffset, 2048u);

  recording->ClearLog();
  system.Render();
  ASSERT_FALSE(Locks().empty());
  EXPECT_EQ(Locks()[0]->offset, 0u);
  EXPECT_EQ(Locks()[0]->flags, D3DLOCK_DISCARD);
}

// A lock that fails ends the system's drawing for the frame: nothing more is drawn, nothing is
// unlocked that was not locked, the render states are put back, and the next frame draws all.
struct LockFailure {
  const char* what;
  int locksBefore;       // locks of the frame that succeed before the failing one
  size_t draws;          // batches drawn before it
  uint32_t offsetAfter;  // the write position after the frame
};

TEST_F(ParticleRender, AFailedLockEndsTheFramesDrawingAndPutsTheStatesBack) {
  // With 100 particles and batches of 64 a frame needs two locks. Failing the first leaves nothing
  // drawn and the position at 0; failing the second leaves 64 drawn and the position at 64.
  for (LockFailure c : {LockFailure{"the first lock", 0, 0, 0},
                        LockFailure{"the lock after a full batch", 1, 1, 64}}) {
    SCOPED_TRACE(c.what);
    FixedSystem system(128, 64, 100);
    system.Init("Textures\\glow.png");
    recording->ClearLog();
    // One lock fails after the given number have succeeded, so the next frame's locks work again
    // without further setup.
    recording->FailBufferLocks(1, c.locksBefore);
    system.Render();
    ASSERT_EQ(Draws().size(), c.draws);
    for (const RecordedCall* draw : Draws()) EXPECT_EQ(draw->primitiveCount, 64u);
    auto unlocks = recording->Calls(RecordedKind::Unlock);
    // Each drawn batch was unlocked once; the failed lock must not be followed by an unlock.
    EXPECT_EQ(unlocks.size(), c.draws);
    for (const RecordedCall* unlock : unlocks) EXPECT_EQ(unlock->result, D3D_OK);
    EXPECT_EQ(recording->RenderState(D3DRS_POINTSPRITEENABLE), 0u);
    EXPECT_EQ(recording->RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(system.vbOffset, c.offsetAfter);

    recording->ClearLog();
    system.Render();
    size_t drawn = 0;
    for (const RecordedCall* draw : Draws()) drawn += draw->primitiveCount;
    // The 64 and the remaining 36: the frame after a failure starts over with the first particle,
    // whichever write position was left.
    EXPECT_EQ(drawn, 100u);
  }
}

TEST_F(ParticleRender, MoreParticlesThanTheRingAreDrawnInSeveralPasses) {
  gGameState = 2;
  PStarSky stars(0, false);
  stars.Init("Textures\\star.png");
  // The ring of the stars holds 20 vertices in batches of 10, so 25 stars take batches of 10, 10
  // and 5, the last of them back at vertex 0.
  for (int i = 0; i < 25; ++i) stars.AddStar({float(i), 0, 100}, 0xFFFFFFFF);
  recording->ClearLog();
  stars.Render();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0]->startVertex, 0u);
  EXPECT_EQ(draws[1]->startVertex, 10u);
  EXPECT_EQ(draws[2]->startVertex, 0u);
  EXPECT_EQ(draws[2]->primitiveCount, 5u);
  // The third batch reuses the place of the first within one frame. Discarding keeps the vertices
  // of the first draw intact for the device.
  EXPECT_EQ(Locks()[2]->flags, D3DLOCK_DISCARD);
  size_t drawn = 0;
  for (const RecordedCall* draw : draws) drawn += draw->primitiveCount;
  EXPECT_EQ(drawn, 25u);
}

TEST_F(ParticleRender, WritesOneVertexPerLiveParticleAndSkipsTheDead) {
  FixedSystem system(128, 64, 5);
  system.Init("Textures\\glow.png");
  // Particles 1 and 3 die, so the live ones are not next to each other and the vertices have to
  // close the gaps.
  std::next(system.particles.begin(), 1)->alive = false;
  std::next(system.particles.begin(), 3)->alive = false;
  recording->ClearLog();
  system.Render();
  // Render skips dead particles but does not remove them.
  EXPECT_EQ(system.particles.size(), 5u);
  ASSERT_EQ(Draws().size(), 1u);
  const RecordedCall& draw = *Draws()[0];
  ASSERT_EQ(draw.primitiveCount, 3u);
  ASSERT_EQ(draw.vertices.size(), 3u * sizeof(ParticleVertex));
  ParticleVertex vertices[3];
  // Copied out because the recorded data is plain bytes.
  std::memcpy(vertices, draw.vertices.data(), sizeof vertices);
  float xs[3] = {0, 2, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(vertices[i].x, xs[i]);
    EXPECT_EQ(vertices[i].y, 2);
    EXPECT_EQ(vertices[i].z, 100);
    EXPECT_EQ(vertices[i].colour, D3DCOLOR_ARGB(255, int(xs[i]), 2, 3));
    EXPECT_EQ(vertices[i].size, 16);
    EXPECT_EQ(vertices[i].vertexFloat, 1.0f);
  }
  EXPECT_EQ(draw.state.textures[0], system.texture);
  EXPECT_EQ(draw.state.streamBuffer, system.vertexBuffer);
}

TEST_F(ParticleRender, PointSpriteStatesAndTheDepthWritePair) {
  PFireworks burst({0, 0, 100}, 10);
  burst.Init("Textures\\glow.png");
  // Turned on first, so that switching it off for the draw and on again afterwards can both be
  // seen.
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  recording->ClearLog();
  burst.Render();
  ASSERT_EQ(Draws().size(), 1u);
  // This is a copy of the states at the moment of the draw; the later checks on the recording
  // device read what Render left behind.
  const auto& states = Draws()[0]->state.renderStates;
  EXPECT_EQ(states.at(D3DRS_LIGHTING), 0u);
  EXPECT_EQ(states.at(D3DRS_POINTSPRITEENABLE), 1u);
  EXPECT_EQ(states.at(D3DRS_POINTSCALEENABLE), 1u);
  EXPECT_EQ(states.at(D3DRS_POINTSIZE), FloatToDword(20.0f));
  EXPECT_EQ(states.at(D3DRS_POINTSIZE_MIN), FloatToDword(0.0f));
  EXPECT_EQ(states.at(D3DRS_POINTSCALE_A), FloatToDword(0.0f));
  EXPECT_EQ(states.at(D3DRS_POINTSCALE_B), FloatToDword(0.0f));
  // With A and B at 0 and C at 1, Direct3D's size formula becomes viewport height * size /
  // distance: at a height of 600, a point of size 20 at distance 100 is 120 pixels wide.
  EXPECT_EQ(states.at(D3DRS_POINTSCALE_C), FloatToDword(1.0f));
  EXPECT_EQ(states.at(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(states.at(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(states.at(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(states.at(D3DRS_ZWRITEENABLE), 0u);
  EXPECT_EQ(recording->RenderState(D3DRS_ZWRITEENABLE), 1u);
  EXPECT_EQ(recording->RenderState(D3DRS_POINTSPRITEENABLE), 0u);
  EXPECT_EQ(recording->RenderState(D3DRS_POINTSCALEENABLE), 0u);
  EXPECT_EQ(recording->RenderState(D3DRS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(recording->RenderState(D3DRS_LIGHTING), 0u);

  // The gun keeps depth writes as it finds them.
  PGun gun(renderer->camera);
  gun.Init("Textures\\gun_star.png");
  gun.AddParticle(0xFFFF2828, 40);
  // Both values are tried, because a gun that merely set one fixed value would pass with the other
  // left out.
  for (DWORD depthWrites : {0u, 1u}) {
    device->SetRenderState(D3DRS_ZWRITEENABLE, depthWrites);
    recording->ClearLog();
    gun.Render();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0]->state.renderStates.at(D3DRS_ZWRITEENABLE), depthWrites);
    EXPECT_EQ(recording->RenderState(D3DRS_ZWRITEENABLE), depthWrites);
  }
}

TEST_F(ParticleRender, ASystemWithoutABufferDrawsNothing) {
  FixedSystem system(128, 64, 10);
  // No Init has run, so there is no buffer yet, and Render has to return before its first device
  // call.
  system.Render();
  EXPECT_TRUE(recording->Log().empty());
  system.Init("Textures\\glow.png");
  system.ReleaseVertexBuffer();
  system.Render();
  // The log may also hold calls from Init and the release, so only the draws are checked here.
  EXPECT_TRUE(Draws().empty());
}

using DeviceRows = RenderingTest;

TEST_F(DeviceRows, ReleaseLeavesNoDefaultPoolResourceAndRestoreMakesThemAgain) {
  // The level is unloaded first so that the one read below, which has warps, planets and lines, is
  // the only one present.
  game->UnloadLevel();
  gGameState = 2;
  game->ReadLevelFile("..\\tests\\data\\levels\\full.txt");
  game->PostLoadLevel();
  gTransientEffects.push_back(new PFireworks({0, 0, 100}, 5));
  gTransientEffects.back()->Init("Textures\\glow.png");
  gLevelSelectStreams.push_back(new PFireworks({0, 0, 100}, 5));
  gLevelSelectStreams.back()->Init("Textures\\glow.png");
  // The line gives the registry content without a buffer, which is where the one extra buffer
  // after the restore comes from.
  gLevelSelectLines->AddLine(0xFFFFFFFF, {0, 0, 100}, {1, 1, 100});

  // The game's buffers: particle rings and line sets, all of the position-and-colour format.
  auto gameBuffers = [&] {
    int count = 0;
    for (const RecordedResource& r : recording->Resources()) {
      count += r.type == D3DRTYPE_VERTEXBUFFER && r.pool == D3DPOOL_DEFAULT &&
               r.fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE);
    }
    return count;
  };
  // The renderer's own release and restore lists, which hold the game's rows.
  int before = gameBuffers();
  // Makes sure that the level did create buffers; otherwise the comparison after the restore would
  // prove little.
  ASSERT_GT(before, 10);
  renderer->ReleaseDeviceResources();
  // Direct3D 9 refuses a Reset while any resource of the default pool is alive, so a single system
  // left out of the release list would keep the device lost.
  EXPECT_EQ(recording->LiveResources(D3DPOOL_DEFAULT), 0);
  EXPECT_EQ(gGun->vertexBuffer, nullptr);
  // The exit is not in the game's list of warps, so the release has to reach it through the entry.
  EXPECT_EQ(game->warps[0]->exit->vertexBuffer, nullptr);
  EXPECT_EQ(game->planets[0]->lines->vertexBuffer, nullptr);
  EXPECT_EQ(game->lineList->vertexBuffer, nullptr);
  EXPECT_EQ(gLevelSelectStars->vertexBuffer, nullptr);

  // A copy, because Reset takes a pointer through which it may change the parameters.
  D3DPRESENT_PARAMETERS params = renderer->presentParams;
  ASSERT_EQ(device->Reset(&params), D3D_OK);
  renderer->RestoreDeviceResources();
  // Every line set gets a 512-line buffer back; the level-select registry had none before.
  EXPECT_EQ(gameBuffers(), before + 1);
  EXPECT_EQ(game->lineList->capacity, 512);
  EXPECT_EQ(gLevelSelectLines->capacity, 512);
  EXPECT_NE(gGun->vertexBuffer, nullptr);
  EXPECT_NE(game->warps[0]->exit->vertexBuffer, nullptr);
  EXPECT_NE(game->planets[0]->lines->vertexBuffer, nullptr);
  for (const RecordedResource& r : recording->Resources()) {
    if (r.object == game->planets[0]->lines->vertexBuffer) {
      // A position and a colour take 16 bytes, so this is room for 20 vertices.
      EXPECT_EQ(r.length, 320u);
    } else if (r.object == game->lineList->vertexBuffer) {
      // 512 lines of two vertices at 16 bytes each.
      EXPECT_EQ(r.length, 16384u);
    } else if (r.object == gGun->vertexBuffer) {
      // The gun's ring holds 28 particle vertices of 24 bytes.
      EXPECT_EQ(r.length, 28u * 24);
    }
  }
  // The textures stayed.
  EXPECT_NE(gGun->texture, nullptr);

  // Drawn again after the restore.
  gGun->AddParticle(0xFFFF2828, 40);
  recording->ClearLog();
  gGun->Render();
  EXPECT_EQ(recording->Calls(RecordedKind::Draw).size(), 1u);
}

TEST_F(DeviceRows, BeforeAnyLoadOnlyTheLevelSelectRegistriesExist) {
  // The line list and the gun are still null here, as the end of the test confirms, so release and
  // restore both have to pass over what has not been loaded.
  ReleaseGameDeviceResources();
  EXPECT_EQ(gLevelSelectStars->vertexBuffer, nullptr);
  RestoreGameLineSets();
  RestorePlanetOutlines();
  RestoreParticleBuffers();
  EXPECT_NE(gLevelSelectStars->vertexBuffer, nullptr);
  EXPECT_NE(gLevelSelectLines->vertexBuffer, nullptr);
  EXPECT_EQ(game->lineList, nullptr);
  EXPECT_EQ(gGun, nullptr);
}

}  // namespace

namespace {

// Gives 0 for a missing texture or a failed query, so the test reports a wrong width instead of
// crashing.
UINT TextureWidth(IDirect3DTexture9* texture) {
  D3DSURFACE_DESC desc = {};
  if (texture == nullptr || FAILED(texture->GetLevelDesc(0, &desc))) return 0;
  return desc.Width;
}

using LevelTextures = RenderingTest;

// "Textures\planet.png" is 256 pixels wide, "Textures\star.png" 64.
TEST_F(LevelTextures, LevelStarsCarryThePlanetTextureOnTheLevelSelectOnly) {
  struct Case {
    int state;
    const char* file;
    UINT width;
  } cases[] = {{10, "..\\tests\\data\\levels\\select.txt", 256},
               {2, "..\\tests\\data\\levels\\full.txt", 64}};
  for (const Case& c : cases) {
    game->UnloadLevel();
    // Set before the level is read and loaded, since the choice of the stars' texture depends on
    // this state.
    gGameState = c.state;
    game->ReadLevelFile(c.file);
    game->PostLoadLevel();
    ASSERT_NE(game->levelStars, nullptr);
    EXPECT_EQ(TextureWidth(game->levelStars->texture), c.width) << c.state;
    EXPECT_EQ(TextureWidth(gGun->texture), 64u);
    EXPECT_EQ(TextureWidth(game->backgroundStars->texture), 64u);
  }
  // Checked after the loop, so with the second level loaded: the level select's own stars keep
  // their texture through the unloading of levels.
  EXPECT_EQ(TextureWidth(gLevelSelectStars->texture), 256u);
  ASSERT_FALSE(game->planets.empty());
  // These planets belong to the level loaded last.
  EXPECT_EQ(TextureWidth(game->planets[0]->texture), 256u);
}

}  // namespace
