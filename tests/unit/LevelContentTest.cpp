// The game's own level content: the level select holds its eighteen level stars where its camera
// shows them and the lines between them, a click on star i flies into level i, and every level is
// laid out within what the camera shows while it is played.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "game/Emitter.h"
#include "game/Planet.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PStarSky.h"
#include "game/particles/PStream.h"
#include "game/particles/SuperNova.h"
#include "game/particles/Warp.h"
#include "platform/Path.h"

namespace {

constexpr int kLevels = 18;
constexpr int kSegments = 19;

// The part of the play plane (z = 100) that a level camera at (x, y, 0), looking along +z with a
// vertical field of view of pi/4 and an aspect of 4/3, shows; less a small margin.
struct View {
  float left, right, bottom, top;
  bool Shows(float x, float y) const { return x >= left && x <= right && y >= bottom && y <= top; }
};
View ViewFrom(float x, float y) {
  const float halfHeight = 100 * std::tan(3.14159265f / 8) - 2;
  const float halfWidth = 100 * std::tan(3.14159265f / 8) * 4 / 3 - 2;
  return {x - halfWidth, x + halfWidth, y - halfHeight, y + halfHeight};
}

int WordsIn(const std::string& path) {
  std::ifstream file(GamePath(path));
  return static_cast<int>(std::distance(std::istream_iterator<std::string>(file),
                                        std::istream_iterator<std::string>()));
}

TEST(LevelSelectContent, ItsEighteenStarsStandWhereItsCameraShowsThem) {
  GameHarness game;
  game.ShowLevelSelect();
  ASSERT_GE(gLevelSelectStars->particles.size(), static_cast<size_t>(kLevels));
  int i = 0;
  for (const Particle& star : gLevelSelectStars->particles) {
    if (i == kLevels) break;
    POINT shown = GameHarness::ClientPointOf(star.position);
    EXPECT_TRUE(shown.x >= 30 && shown.x <= 770 && shown.y >= 30 && shown.y <= 570)
        << "star " << i << " is shown at (" << shown.x << ", " << shown.y << ")";
    ++i;
  }
}

TEST(LevelSelectContent, ItsNineteenLinesJoinLevelStars) {
  GameHarness game;
  game.ShowLevelSelect();
  ASSERT_GE(gLevelSelectLines->records.size(), static_cast<size_t>(kSegments));
  auto isStar = [](const D3DXVECTOR3& point) {
    for (const Particle& star : gLevelSelectStars->particles) {
      if (Vec3NearlyEqual(star.position, point)) return true;
    }
    return false;
  };
  for (int i = 0; i < kSegments; ++i) {
    const LineRecord* line = gLevelSelectLines->records[static_cast<size_t>(i)];
    EXPECT_TRUE(isStar(line->point1) && isStar(line->point2)) << "segment " << i;
  }
}

// From a fresh run, level by level as the stars unlock: a click on star i flies into level i and
// loads its level file; the N key then completes it. Both stars of a pair lead into the pair's one
// level.
TEST(LevelSelectContent, EveryStarLeadsIntoItsOwnLevel) {
  GameHarness game;
  game.ShowLevelSelect();
  auto enter = [&game](int star) {
    game.ClickWorld(gLevelRecords[static_cast<size_t>(star)].position);
    ASSERT_TRUE(game.RunUntil([] { return gGameState == 2; }, 600)) << "star " << star;
    EXPECT_EQ(gGame->currentLevel, star);
    EXPECT_EQ(static_cast<int>(gGame->objects.size()), WordsIn(LevelFileName(star)))
        << "star " << star << " did not load " << LevelFileName(star);
    game.ShowLevelSelect();
  };
  for (int level = 0; level < kLevels; ++level) {
    const bool pair = level == 4 || level == 10;
    if (pair) enter(level + 1);
    enter(level);
    game.TapKey('N');
    game.Frame();
    EXPECT_TRUE(gLevelRecords[static_cast<size_t>(level)].done) << "level " << level;
    if (pair) ++level;
  }
}

// Every object of every level stands where the camera shows it: at the level's start pose, or at
// (0, 150) where the intro slide of levels 9, 15 and 17 ends; a moving black hole over its whole
// way. Each level has its emitters, its outlines and one set of movable stars.
class LevelLayout : public ::testing::TestWithParam<int> {};

TEST_P(LevelLayout, EverythingStandsWhereTheCameraShowsIt) {
  const int level = GetParam();
  GameHarness game;
  game.EnterLevel(level);
  const D3DXVECTOR3 start = gDirect3DObj->camera->position;
  const View home = ViewFrom(0, 150), first = ViewFrom(start.x, start.y);
  auto shown = [&](const D3DXVECTOR3& p, const char* what) {
    EXPECT_TRUE(home.Shows(p.x, p.y) || first.Shows(p.x, p.y))
        << what << " at (" << p.x << ", " << p.y << ") is out of view";
  };
  ASSERT_NE(gGame->levelStars, nullptr);
  EXPECT_FALSE(gGame->emitters.empty());
  EXPECT_FALSE(gGame->planets.empty());
  for (const Emitter* emitter : gGame->emitters) shown(emitter->stream->emitterPosition, "emitter");
  for (const Planet* planet : gGame->planets) {
    for (const D3DXVECTOR3& vertex : planet->outline) shown(vertex, "outline point");
  }
  for (const PBlackHole* hole : gGame->blackHoles) {
    shown(hole->start, "black hole");
    if (!hole->moving) continue;
    const bool alongX = hole->direction <= PBlackHole::kTowardPlusX;
    const D3DXVECTOR3 way =
        alongX ? D3DXVECTOR3(hole->range, 0, 0) : D3DXVECTOR3(0, hole->range, 0);
    shown(hole->start + way, "moving black hole's turn");
    shown(hole->start - way, "moving black hole's turn");
  }
  for (const Warp* warp : gGame->warps) {
    shown(warp->centre, "warp");
    shown(warp->exit->centre, "warp exit");
  }
  for (const SuperNova* nova : gGame->superNovas) shown(nova->position, "supernova");
  for (const Particle& star : gGame->levelStars->particles) shown(star.position, "star");
  EXPECT_FALSE(gGame->levelStars->particles.empty());
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelLayout, ::testing::Range(0, kLevels),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Level" + std::to_string(info.param);
                         });

// Across the levels every mechanic has its place: standing and moving black holes, warps,
// supernovas, levels of several outlines and of several emitters.
TEST(LevelContent, EveryMechanicAppearsSomewhere) {
  std::set<std::string> seen;
  GameHarness game;
  for (int level = 0; level < kLevels; ++level) {
    game.EnterLevel(level);
    for (const PBlackHole* hole : gGame->blackHoles)
      seen.insert(hole->moving ? "moving" : "standing");
    if (!gGame->warps.empty()) seen.insert("warp");
    if (!gGame->superNovas.empty()) seen.insert("supernova");
    if (gGame->planets.size() > 1) seen.insert("several outlines");
    if (gGame->emitters.size() > 1) seen.insert("several emitters");
  }
  EXPECT_EQ(seen, (std::set<std::string>{"moving", "standing", "warp", "supernova",
                                         "several outlines", "several emitters"}));
}

}  // namespace
