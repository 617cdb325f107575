// Level files, the level table, the load and unload sequence, the level components' parameter
// lists and the first-only rules of the level-select registries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OutputLines.h"
#include "SimulationFixture.h"
#include "game/BlackHoleCreator.h"
#include "game/Emitter.h"
#include "game/LineCreator.h"
#include "game/Picking.h"
#include "game/PlanetCreator.h"
#include "game/Star.h"
#include "game/SuperNovaCreator.h"
#include "game/WarpCreator.h"
#include "game/particles/PGun.h"
#include "game/particles/PStarSky.h"
#include "game/particles/SuperNova.h"
#include "game/particles/Warp.h"
#include "render/LineList.h"

namespace {

// Level files are read relative to the working directory, the data folder.
const char* const kThree = "..\\tests\\data\\levels\\three.txt";
const char* const kEmpty = "..\\tests\\data\\levels\\empty.txt";
// PostLoadRegistersWhatTheComponentsMadeInObjectAndKeywordOrder depends on its content: one
// emitter at (-80, 0, 100) with a count of 40, one planet, black hole, warp and supernova, and
// three stars. Changing the file means changing those numbers.
const char* const kFull = "..\\tests\\data\\levels\\full.txt";
const char* const kNoStars = "..\\tests\\data\\levels\\no_stars.txt";
// Read in state 10 it must give three stars, because the record test counts on exactly that many.
const char* const kSelect = "..\\tests\\data\\levels\\select.txt";

class LevelTest : public SimulationTest {
 protected:
  // Loads a file chosen by path rather than by level index, so currentLevel stays as the test set
  // it. The steps are ordered: the old level goes first, the new one is read, and only then are
  // its components registered.
  void Load(const char* file, int state = 2) {
    game->UnloadLevel();
    // The state has to be set before the file is read, since a star list looks at it while it is
    // parsed: in state 10 its stars go to gLevelSelectStars, in state 2 to the list's own sky.
    gGameState = state;
    game->ReadLevelFile(file);
    game->PostLoadLevel();
  }
};

// Levels 4 and 5 share a file, as do 10 and 11, so two indices can name the same layout. An index
// on either side of 0 to 17 gives an empty name instead of reading outside the table.
TEST_F(LevelTest, TheLevelTableSharesTwoFilesAndKnowsNothingOutsideIt) {
  EXPECT_EQ(LevelFileName(0), "Levels\\easy1_level.txt");
  EXPECT_EQ(LevelFileName(3), "Levels\\normal1_level.txt");
  EXPECT_EQ(LevelFileName(17), "Levels\\easy4_level.txt");
  EXPECT_EQ(LevelFileName(4), LevelFileName(5));
  EXPECT_EQ(LevelFileName(10), LevelFileName(11));
  EXPECT_NE(LevelFileName(5), LevelFileName(6));
  EXPECT_EQ(LevelFileName(18), "");
  EXPECT_EQ(LevelFileName(-1), "");
}

TEST_F(LevelTest, AnIndexOutsideTheTableUnloadsAndLeavesAnEmptyLevel) {
  Load(kFull);
  ASSERT_FALSE(game->objects.empty());
  // 18 is one past the last level and -1 one before the first. The full level loaded above makes
  // the empty lists prove an unload. The gun, the 2000 background stars, the line list and the
  // threshold of 500 show that the post-load step still runs when there are no objects.
  for (int index : {18, -1}) {
    game->LoadLevel(index);
    EXPECT_TRUE(game->objects.empty());
    EXPECT_TRUE(game->emitters.empty());
    EXPECT_EQ(game->levelStars, nullptr);
    ASSERT_NE(gGun, nullptr);
    ASSERT_NE(game->backgroundStars, nullptr);
    EXPECT_EQ(game->backgroundStars->particles.size(), 2000u);
    EXPECT_NE(game->lineList, nullptr);
    EXPECT_EQ(game->fillThreshold, 500);
  }
}

TEST_F(LevelTest, EveryLoadSetsThePerLevelValues) {
  // Indexed by currentLevel. The file read is the same empty one each time, so the differences can
  // come only from the level number: 100 for level 0, 400 for the pair 4 and 5, 120 for level 6
  // and 80 for the others.
  int expected[18] = {100, 80, 80, 80, 400, 400, 120, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80};
  Particle stray;
  for (int level = 0; level < 18; ++level) {
    game->currentLevel = level;
    // Leftovers of an earlier level are planted before each load. A pickedStar that survived would
    // point at a particle that is no longer part of the level, so the load has to clear it along
    // with the charges.
    game->gunCharges = 7;
    game->pickedStar = &stray;
    Load(kEmpty);
    EXPECT_EQ(game->levelValue, expected[level]) << level;
    EXPECT_EQ(game->fillThreshold, 500);
    EXPECT_EQ(game->gunCharges, 0);
    EXPECT_EQ(game->pickedStar, nullptr);
  }
}

// These values hold before any load: the threshold of 10 becomes 500 with the first one. Both
// level-select registries must already exist here, empty, because components write into them while
// a file is being read.
TEST_F(LevelTest, TheConstructorsStartingValues) {
  EXPECT_EQ(gGame, game);
  EXPECT_EQ(game->levelValue, 1);
  EXPECT_EQ(game->fillThreshold, 10);
  EXPECT_EQ(game->lastLevelIndex, 17);
  EXPECT_EQ(game->currentLevel, 0);
  EXPECT_FALSE(game->levelWon);
  EXPECT_EQ(game->lineList, nullptr);
  ASSERT_NE(gLevelSelectStars, nullptr);
  EXPECT_FALSE(gLevelSelectStars->background);
  EXPECT_TRUE(gLevelSelectStars->particles.empty());
  ASSERT_NE(gLevelSelectLines, nullptr);
  EXPECT_TRUE(gLevelSelectLines->records.empty());
  for (const char* keyword :
       {"Emitter", "PStarSky", "PBlackHole", "Planet", "Warp", "SuperNova", "LineSystem"}) {
    EXPECT_TRUE(gGameFactory->creators.count(keyword)) << keyword;
  }
}

TEST_F(LevelTest, ALevelFileGivesOneObjectPerWordInFileOrder) {
  game->ReadLevelFile(kThree);
  ASSERT_EQ(game->objects.size(), 3u);
  auto it = game->objects.begin();
  EXPECT_TRUE((*it++)->components.count("Emitter"));
  EXPECT_TRUE((*it++)->components.count("Planet"));
  EXPECT_TRUE((*it++)->components.count("Warp"));
  game->UnloadLevel();
  game->ReadLevelFile(kEmpty);
  EXPECT_TRUE(game->objects.empty());
  game->ReadLevelFile("..\\tests\\data\\levels\\no_such_file.txt");
  EXPECT_TRUE(game->objects.empty());
}

// Level files, and the object files they name, that cannot be read as they stand: each level is
// read twice and each file that cannot be read says so once, in one line naming it.
TEST_F(LevelTest, UnreadableLevelAndObjectFilesAreSaidOnceEach) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder. The paths built from it are written into level files, where whitespace separates one
  // object file from the next.
  const fs::path dir = fs::temp_directory_path() / ("tessivane-levels-" + std::to_string(getpid()));
  fs::create_directories(dir / "folder");
  const std::string gone = (dir / "gone.txt").string();
  const std::string emitter = "../tests/data/objects/emitter.txt";
  const std::string planet = "../tests/data/objects/planet.txt";
  const std::string none = (dir / "none.txt").string();
  const std::string folder = (dir / "folder").string();
  struct Case {
    const char* what;
    const char* file;
    bool written;  // false: the path names no file or a folder
    std::string text;
    std::vector<std::string> firstKeywords;  // the first object's first keyword, if any
    size_t objects;
    std::string named;  // the file the one line names, or empty for no line
    std::string says;   // what that line says
  };
  // An object file that cannot be opened still yields an object, just one without components:
  // "twice.txt" names three paths and gives three objects, and its first has no keyword. A level
  // file that cannot be opened gives no objects at all.
  const Case cases[] = {
      {"a missing level file",
       "none.txt",
       false,
       "",
       {},
       0,
       none,
       "Level file \"" + none + "\": cannot open it"},
      {"a folder for a level file",
       "folder",
       false,
       "",
       {},
       0,
       folder,
       "Level file \"" + folder + "\": a folder"},
      {"a byte-order mark before the first path",
       "mark.txt",
       true,
       "\xEF\xBB\xBF" + emitter + "\n" + planet,
       {"Emitter"},
       2,
       "",
       ""},
      {"a missing object file named twice",
       "twice.txt",
       true,
       gone + " " + gone + " " + planet,
       {},
       3,
       gone,
       "Object file \"" + gone + "\": cannot open it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir / c.file;
    // Binary mode writes the byte-order mark and line ends unchanged. The temporary stream closes
    // at the end of this statement, so the text is in the file before the level is read.
    if (c.written) std::ofstream(path, std::ios::binary) << c.text;
    testing::internal::CaptureStderr();
    // Both reads fall within one capture, so a message repeated by the second read would be
    // counted. "twice.txt" meets its unreadable path four times this way and may still report it
    // once.
    for (int read = 0; read < 2; ++read) {
      game->UnloadLevel();
      game->ReadLevelFile(path.string());
      EXPECT_EQ(game->objects.size(), c.objects);
      std::vector<std::string> first;
      if (!game->objects.empty() && !game->objects.front()->components.empty())
        first.push_back(game->objects.front()->components.begin()->first);
      EXPECT_EQ(first, c.firstKeywords);
    }
    game->UnloadLevel();
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.named.empty()) {
      EXPECT_EQ(said, "");
    } else {
      // The expected text contains the quoted name, so the two counts together mean that the
      // single line naming the file is also the one with the right wording.
      EXPECT_EQ(LinesWith(said, "\"" + c.named + "\""), 1) << said;
      EXPECT_EQ(LinesWith(said, c.says), 1) << said;
    }
  }
  fs::remove_all(dir);
}

TEST_F(LevelTest, PostLoadRegistersWhatTheComponentsMadeInObjectAndKeywordOrder) {
  Load(kFull);
  ASSERT_EQ(game->emitters.size(), 1u);
  ASSERT_EQ(game->planets.size(), 1u);
  ASSERT_EQ(game->blackHoles.size(), 1u);
  ASSERT_EQ(game->warps.size(), 1u);
  ASSERT_EQ(game->superNovas.size(), 1u);
  ASSERT_NE(game->levelStars, nullptr);
  EXPECT_EQ(game->levelStars->particles.size(), 3u);
  EXPECT_EQ(game->emitters[0]->stream->emitterPosition, D3DXVECTOR3(-80, 0, 100));
  EXPECT_EQ(game->emitters[0]->stream->count, 40);

  // Within one object the emitter is initialised before the planet (keyword order).
  game->UnloadLevel();
  // PostLoadLevel works from game->objects, however they got there, so an object built by hand is
  // registered like one from a level file.
  game->objects.push_back(
      GameFactory::BuildObject("..\\tests\\data\\objects\\planet_then_emitter.txt"));
  game->PostLoadLevel();
  EXPECT_EQ(game->emitters.size(), 1u);
  EXPECT_EQ(game->planets.size(), 1u);
}

TEST_F(LevelTest, UnloadEmptiesTheLevelButKeepsTheRunsProgress) {
  Load(kFull);
  // One effect of the same kind goes into each list, so only the list decides its fate: transient
  // effects belong to the level and go with it, while level-select streams belong to the run and
  // stay.
  gTransientEffects.push_back(new PStream({0, 0, 0}, 0));
  gLevelSelectStreams.push_back(new PStream({0, 0, 0}, 0));
  // The single record expected after the unload is this one. Loading in state 2 with no
  // level-select stars registered has added none of its own.
  gLevelRecords.push_back({true, {1, 2, 3}});
  game->levelsCompleted = 3;
  game->stepsUnlocked = 2;
  game->currentLevel = 3;
  game->UnloadLevel();
  EXPECT_TRUE(game->objects.empty());
  EXPECT_TRUE(game->emitters.empty());
  EXPECT_TRUE(game->blackHoles.empty());
  EXPECT_TRUE(game->warps.empty());
  EXPECT_TRUE(game->superNovas.empty());
  EXPECT_TRUE(game->planets.empty());
  EXPECT_TRUE(gTransientEffects.empty());
  EXPECT_EQ(game->levelStars, nullptr);
  EXPECT_EQ(game->backgroundStars, nullptr);
  EXPECT_EQ(game->lineList, nullptr);
  EXPECT_EQ(gGun, nullptr);
  EXPECT_EQ(gLevelSelectStreams.size(), 1u);
  EXPECT_EQ(gLevelRecords.size(), 1u);
  EXPECT_EQ(game->levelsCompleted, 3);
  EXPECT_EQ(game->stepsUnlocked, 2);
  EXPECT_EQ(game->currentLevel, 3);
  game->UnloadLevel();  // nothing loaded: safe
}

// The second load in state 10 would give six records if they were appended again. The load in
// state 2 must leave them alone too, since they carry the run's progress.
TEST_F(LevelTest, LevelRecordsAreBuiltOnTheFirstLoadOfTheRunOnly) {
  Load(kSelect, 10);
  ASSERT_EQ(gLevelSelectStars->particles.size(), 3u);
  EXPECT_EQ(gLevelRecords.size(), 3u);
  Load(kSelect, 10);
  Load(kFull, 2);
  EXPECT_EQ(gLevelRecords.size(), 3u);
}

// levelStars stays null here, so everything that looks for stars has to cope with that: the
// stream, the black holes, the planets, picking, and a shot reaching the play plane.
TEST_F(LevelTest, ALevelWithoutAStarFieldPlaysWithNoStars) {
  Load(kNoStars);
  EXPECT_EQ(game->levelStars, nullptr);
  PStream* stream = game->emitters.at(0)->stream;
  for (int frame = 0; frame < 30; ++frame) {
    stream->Update(1.0f / 60);
    for (PBlackHole* hole : game->blackHoles) hole->Update(1.0f / 60);
    for (Planet* planet : game->planets) planet->Update();
  }
  EXPECT_EQ(stream->particles.size(), 40u);
  EXPECT_EQ(PickStar({{0, 0, 0}, {0, 0, 1}}), nullptr);
  gGun->AddParticle(ColourToARGB(Colours::StarRed), 40);
  // The shot starts just short of the play plane at z = 100. At 100 units a second, a step of 0.1
  // s takes it from 99 to 109, across the plane, and the crossing must leave one transient effect
  // even with no star to hit.
  gGun->particles.front().position = {0, 0, 99};
  gGun->particles.front().velocity = {0, 0, 100};
  gGun->Update(0.1f);
  EXPECT_EQ(gTransientEffects.size(), 1u);
}

// Parameter lists, read through each component's Serialize from inline text.
template <class Component>
Component* Read(const std::string& text) {
  std::istringstream in(text);
  // The caller owns the component and deletes it. Initialize is not called, so a component read
  // this way is not registered with the game by that step.
  Component* component = new Component;
  component->Serialize(in);
  return component;
}

// The seventh number decides how many follow. "10 20 100 30 2 25 0 Planet" stops there and leaves
// Planet for the next read; with a 1 in that place, direction, range and travel speed come next.
// When range and speed are not given they stay at 30 and 5, as in the last row, which ends after
// the direction. A direction of 7 gives kTowardMinusX.
TEST_F(LevelTest, BlackHoleReadsSevenNumbersStandingAndTenMoving) {
  struct Case {
    const char* text;
    bool moving;
    uint32_t direction;
    float range, travelSpeed;
    const char* rest;  // what a later extraction finds
  } cases[] = {
      {"10 20 100 30 2 25 0 Planet", false, 0, 30, 5, "Planet"},
      {"10 20 100 30 2 25 1 3 40 8 Planet", true, PBlackHole::kTowardMinusY, 40, 8, "Planet"},
      {"10 20 100 30 2 25 1 7 40 8 Planet", true, PBlackHole::kTowardMinusX, 40, 8, "Planet"},
      {"10 20 100 30 2 25 1 2", true, PBlackHole::kTowardPlusY, 30, 5, ""},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    BlackHoleCreator creator;
    creator.Serialize(in);
    const PBlackHole& hole = *creator.blackHole;
    EXPECT_EQ(hole.centre, D3DXVECTOR3(10, 20, 100)) << c.text;
    EXPECT_EQ(hole.radialSpeed, 30);
    EXPECT_EQ(hole.lifetime, 2);
    EXPECT_EQ(hole.sphere.radius, 25);
    EXPECT_EQ(hole.moving, c.moving) << c.text;
    EXPECT_EQ(hole.direction, c.direction) << c.text;
    EXPECT_EQ(hole.range, c.range) << c.text;
    EXPECT_EQ(hole.travelSpeed, c.travelSpeed) << c.text;
    std::string rest;
    // A list that ends early can leave the stream in a failed state. Clearing it makes the next
    // extraction show what is left in the text rather than that earlier failure.
    in.clear();
    in >> rest;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

// Once a stream has reached its end, the next extraction fails without storing anything, so values
// the text does not reach must have been initialised beforehand. In "1 2" that applies to the
// emitter's z and count, both expected to be 0.
TEST_F(LevelTest, FixedListsCutShortKeepDefinedValues) {
  {
    Emitter* emitter = Read<Emitter>("1 2");
    EXPECT_EQ(emitter->stream->emitterPosition, D3DXVECTOR3(1, 2, 0));
    EXPECT_EQ(emitter->stream->count, 0);
    delete emitter;
  }
  {
    PlanetCreator* planet = Read<PlanetCreator>("5 6 100 word");
    EXPECT_EQ(planet->planet->sphere.centre, D3DXVECTOR3(5, 6, 100));
    EXPECT_EQ(planet->planet->sphere.radius, 0);
    delete planet;
  }
  {
    BlackHoleCreator* hole = Read<BlackHoleCreator>("1 2 3 x");
    EXPECT_FALSE(hole->blackHole->moving);
    EXPECT_EQ(hole->blackHole->sphere.radius, 0);
    delete hole;
  }
  {
    SuperNovaCreator* nova = Read<SuperNovaCreator>("");
    EXPECT_EQ(nova->superNova->position, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(nova->superNova->count, 0);
    delete nova;
  }
  {
    // The order is entry centre, entry radius, exit centre, exit radius. Five numbers fill the
    // entry and only the x of the exit, which exists all the same, at (5, 0, 0) with radius 0.
    WarpCreator* warp = Read<WarpCreator>("1 2 3 4 5");
    EXPECT_EQ(warp->warp->centre, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(warp->warp->radius, 4);
    EXPECT_EQ(warp->warp->exit->centre, D3DXVECTOR3(5, 0, 0));
    EXPECT_EQ(warp->warp->exit->radius, 0);
    delete warp;
  }
}

// Only the entry is registered. The exit is reached through its pointer and has no exit of its
// own, so the way leads in one direction.
TEST_F(LevelTest, WarpMakesAnEntryWhoseExitIsReachedThroughIt) {
  std::istringstream in("0 0 100 10 50 50 100 5");
  WarpCreator* creator = new WarpCreator;
  creator->Serialize(in);
  creator->Initialize();
  ASSERT_EQ(game->warps.size(), 1u);
  const Warp& entry = *game->warps[0];
  EXPECT_EQ(entry.radius, 10);
  EXPECT_EQ(entry.sphere.radius, 10);
  EXPECT_EQ(entry.centre, D3DXVECTOR3(0, 0, 100));
  ASSERT_NE(entry.exit, nullptr);
  EXPECT_EQ(entry.exit->radius, 5);
  EXPECT_EQ(entry.exit->centre, D3DXVECTOR3(50, 50, 100));
  EXPECT_EQ(entry.exit->exit, nullptr);
  // The list holds the warp this creator made, so it is emptied before the creator is deleted and
  // keeps no pointer from it.
  game->warps.clear();
  delete creator;
}

// An unfinished triple adds no star: "1 2 100 3 4" gives one. Reading ends at the first word that
// is no number, so the four numbers after Emitter do not become another star.
TEST_F(LevelTest, StarListsReadCompleteTriplesToTheFirstWordThatIsNoNumber) {
  struct Case {
    const char* text;
    size_t stars;
  } cases[] = {
      {"1 2 100 3 4 100\n", 2}, {"1 2 100 3 4", 1}, {"", 0}, {"1 2 100 Emitter 0 0 100 10", 1}};
  for (const Case& c : cases) {
    Star* star = Read<Star>(c.text);
    EXPECT_EQ(star->sky->particles.size(), c.stars) << c.text;
    for (const Particle& p : star->sky->particles) {
      EXPECT_EQ(p.colour, D3DCOLOR_ARGB(255, 255, 40, 40));
    }
    delete star;
  }
}

// A star list has no fixed length, so it reads on until a number fails, and the keyword that stops
// it is lost. It therefore has to be the last component in its object file, unlike a black hole,
// whose list ends at a known count.
TEST_F(LevelTest, AKeywordAfterAStarListIsNeverRead) {
  game->objects.push_back(
      GameFactory::BuildObject("..\\tests\\data\\objects\\stars_then_emitter.txt"));
  const GameObject& object = *game->objects.front();
  ASSERT_EQ(object.components.count("PStarSky"), 1u);
  EXPECT_EQ(static_cast<Star*>(object.components.at("PStarSky"))->sky->particles.size(), 2u);
  EXPECT_EQ(object.components.count("Emitter"), 0u);
}

// In state 10 the stars go to the shared registry in grey and the component's own sky stays empty.
// The second list is dropped, leaving two stars instead of three. In state 2 a list fills its own
// sky again, whether or not the registry has been filled.
TEST_F(LevelTest, OnlyTheFirstLevelSelectStarListFillsTheRegistry) {
  gGameState = 10;
  Star* first = Read<Star>("1 2 100 3 4 100");
  Star* second = Read<Star>("5 6 100");
  EXPECT_TRUE(first->sky->particles.empty());
  EXPECT_TRUE(second->sky->particles.empty());
  ASSERT_EQ(gLevelSelectStars->particles.size(), 2u);
  for (const Particle& p : gLevelSelectStars->particles) {
    EXPECT_EQ(p.colour, D3DCOLOR_ARGB(255, 70, 70, 70));
  }
  EXPECT_EQ(first->sky->size, 80);
  gGameState = 2;
  Star* inLevel = Read<Star>("5 6 100");
  EXPECT_EQ(inLevel->sky->particles.size(), 1u);
  EXPECT_EQ(gLevelSelectStars->particles.size(), 2u);
  delete first;
  delete second;
  delete inLevel;
}

// The registry closes when a list has given it stars, not when one has merely been read, so the
// later "7 8 100" still gets in.
TEST_F(LevelTest, AnEmptyFirstLevelSelectListLeavesTheRegistryOpen) {
  gGameState = 10;
  delete Read<Star>("");
  EXPECT_FALSE(gLevelSelectStarsRegistered);
  delete Read<Star>("7 8 100");
  EXPECT_EQ(gLevelSelectStars->particles.size(), 1u);
}

TEST_F(LevelTest, OnlyTheFirstLineSystemOfTheRunAddsLines) {
  gGameState = 2;  // whatever the state
  // Six numbers make one line. These fourteen give two lines, and the trailing "5 5" is dropped.
  // The creator is deleted before the records are examined, so they must outlive it.
  delete Read<LineCreator>("0 0 100 10 10 100 10 10 100 20 0 100 5 5");
  ASSERT_EQ(gLevelSelectLines->records.size(), 2u);
  const LineRecord& line = *gLevelSelectLines->records[1];
  EXPECT_EQ(line.colour, D3DCOLOR_ARGB(255, 157, 109, 245));
  EXPECT_EQ(line.point1, D3DXVECTOR3(10, 10, 100));
  EXPECT_EQ(line.point2, D3DXVECTOR3(20, 0, 100));
  EXPECT_EQ(gLevelSelectLines->capacity, 2);
  EXPECT_TRUE(gLevelSelectLinesRegistered);
  EXPECT_TRUE(gLevelSelectLineBufferMade);
  // Unlike star lists, lines are registered in any state, so switching to the level select does
  // not reopen the registry: the count stays at two.
  gGameState = 10;
  delete Read<LineCreator>("0 0 100 1 1 100");
  EXPECT_EQ(gLevelSelectLines->records.size(), 2u);
}

}  // namespace
