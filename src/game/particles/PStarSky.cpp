/*
 * Holds two kinds of motionless stars in one class, told apart by the background flag. The sky is
 * filled at random by the constructor, while a level set starts empty and changes through AddStar
 * and RemoveStar. PStream reads the level stars' spheres to pull and hold its particles, and the
 * play frame removes or drags them.
 */
#include "game/particles/PStarSky.h"

#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "engine/Random.h"

namespace {
constexpr float kPointSize = 40;
constexpr float kLevelSelectPointSize = 80;
constexpr uint32_t kSkyCapacity = 2048;
constexpr uint32_t kSkyBatch = 1024;
constexpr uint32_t kStarsCapacity = 20;
constexpr uint32_t kStarsBatch = 10;
// The sky lies between 200 and 700 units behind the play plane.
constexpr float kSkyHalfWidth = 2000;
constexpr float kSkyHalfHeight = 900;
constexpr float kSkyNearZ = 300;
constexpr float kSkyFarZ = 800;
// A level star's reach: the stream pulls and captures particles within it.
constexpr float kStarReach = 20;
// A mark rather than a time: Update is empty, so stars do not age here.
constexpr float kNeverExpires = -1;

// The game state is read once, at construction; a later change of state does not resize the set.
float PointSizeFor(bool background) {
  if (background) return kPointSize;
  return gGameState == kStateLevelSelect ? kLevelSelectPointSize : kPointSize;
}
}  // namespace

PStarSky::PStarSky(int32_t count, bool background)
    : PSystem(PointSizeFor(background), background ? kSkyCapacity : kStarsCapacity,
              background ? kSkyBatch : kStarsBatch),
      background(background) {
  // A level set ignores count.
  if (!background) return;
  for (int32_t i = 0; i < count; ++i) {
    Particle star;
    star.colour = RandomColour();
    star.baseColour = star.colour;
    star.alive = true;
    // ResetParticle leaves the colours alone, so they are set separately above.
    ResetParticle(&star);
    particles.push_back(star);
  }
}

void PStarSky::ResetParticle(Particle* particle) {
  particle->alive = true;
  particle->position.x = RandomFloat(-kSkyHalfWidth, kSkyHalfWidth);
  particle->position.y = RandomFloat(-kSkyHalfHeight, kSkyHalfHeight);
  particle->position.z = RandomFloat(kSkyNearZ, kSkyFarZ);
  particle->size = size;
  particle->vertexFloat = vertexFloat;
  particle->velocity = {0, 0, 0};
  particle->age = 0;
  particle->lifetime = kNeverExpires;
}

void PStarSky::Update(float) {}

void PStarSky::PreRender() {
  PreRenderNoDepthWrite();
}
void PStarSky::PostRender() {
  PostRenderDepthWrite();
}

void PStarSky::AddStar(const D3DXVECTOR3& position, D3DCOLOR colour) {
  Particle star;
  // The streams test this sphere, not the position, so both must start at the same point.
  star.sphere = {kStarReach, position};
  star.position = position;
  star.lifetime = kNeverExpires;
  star.age = 0;
  star.size = size;
  star.vertexFloat = vertexFloat;
  star.velocity = {0, 0, 0};
  star.colour = colour;
  star.baseColour = colour;
  star.alive = true;
  star.dragged = false;
  particles.push_back(star);
}

void PStarSky::RemoveStar(Particle* star) {
  for (Particle& each : particles) {
    // Matching by address means that of two stars at the same place only the one passed goes, and
    // null matches nothing. The caller must drop its pointer afterwards, as RemoveStarUnderCursor
    // does with pickedStar.
    if (&each == star) each.alive = false;
  }
  RemoveDeadParticles();
}

D3DCOLOR PStarSky::RandomColour() {
  static const D3DCOLOR kColours[8] = {
      ColourToARGB(Colours::White),      ColourToARGB(Colours::PaleYellow),
      ColourToARGB(Colours::PaleYellow), ColourToARGB(Colours::Cream),
      ColourToARGB(Colours::White),      ColourToARGB(Colours::Violet),
      ColourToARGB(Colours::Salmon),     ColourToARGB(Colours::LightBlue),
  };
  // The low three bits index the table: a draw of 13 gives 5, violet. White and pale yellow stand
  // twice, so each comes up twice as often as any other colour.
  return kColours[RandomDraw() & 7];
}
