/*
 * Loads and unloads levels. A level file is a list of object-file paths; GameFactory turns each
 * into a GameObject, and PostLoadLevel initialises them, which lets their components enter
 * themselves in the typed lists, then makes the gun and the background. The objects own what the
 * typed lists point to, so UnloadLevel empties those lists before it deletes the objects. The
 * level-select stars and lines belong to the Game itself and survive a change of level.
 */
#include "game/Game.h"

#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameStates.h"
#include "game/BlackHoleCreator.h"
#include "game/Emitter.h"
#include "game/GameDeviceResources.h"
#include "game/Levels.h"
#include "game/LineCreator.h"
#include "game/PlanetCreator.h"
#include "game/Star.h"
#include "game/SuperNovaCreator.h"
#include "game/WarpCreator.h"
#include "game/particles/PGun.h"
#include "game/particles/PStarSky.h"
#include "platform/ContentFile.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"
#include "render/RenderDevice.h"

Game* gGame = nullptr;
PGun* gGun = nullptr;
PStarSky* gLevelSelectStars = nullptr;
LineList* gLevelSelectLines = nullptr;
std::vector<PSystem*> gTransientEffects;
std::vector<PSystem*> gLevelSelectStreams;
std::vector<LevelRecord> gLevelRecords;
bool gLevelRecordsBuilt = false;
const std::string gTutorialText =
    "Two stars unlocked at the same time means they belong to the same level.";

namespace {
constexpr int kBackgroundStars = 2000;
constexpr int kFillThreshold = 500;
constexpr const char* kLevelSelectFile = "Levels\\level_select.txt";

// The stream fill mark of a level index that has no row in the level table.
constexpr int kUnlistedLevelValue = 80;
}  // namespace

std::string LevelFileName(int index) {
  const LevelInfo* level = LevelAt(index);
  return level != nullptr ? level->file : "";
}

Game::Game() {
  gGame = this;
  // The creators live until the process ends.
  static TemplatedCreator<Emitter> emitter;
  static TemplatedCreator<Star> star;
  static TemplatedCreator<BlackHoleCreator> blackHole;
  static TemplatedCreator<PlanetCreator> planet;
  static TemplatedCreator<WarpCreator> warp;
  static TemplatedCreator<SuperNovaCreator> superNova;
  static TemplatedCreator<LineCreator> lineSystem;
  // The keywords are the words used in object files and need not match the class: "PStarSky" makes
  // a Star and "LineSystem" a LineCreator.
  GameFactory::RegisterCreator("Emitter", &emitter);
  GameFactory::RegisterCreator("PStarSky", &star);
  GameFactory::RegisterCreator("PBlackHole", &blackHole);
  GameFactory::RegisterCreator("Planet", &planet);
  GameFactory::RegisterCreator("Warp", &warp);
  GameFactory::RegisterCreator("SuperNova", &superNova);
  GameFactory::RegisterCreator("LineSystem", &lineSystem);

  gLevelSelectStars = new PStarSky(0, false);
  gLevelSelectStars->Init("Textures\\planet.png");
  gLevelSelectLines = new LineList;
}

// Nothing of the run outlives the Game: the loaded level, then the level-select registries.
Game::~Game() {
  UnloadLevel();
  delete gLevelSelectStars;
  gLevelSelectStars = nullptr;
  if (gLevelSelectLines != nullptr) gLevelSelectLines->Clear();
  delete gLevelSelectLines;
  gLevelSelectLines = nullptr;
  if (gGame == this) gGame = nullptr;  // nothing reaches a destroyed Game
}

// The index only chooses the file. PostLoadLevel takes the intro slide and the fill mark from
// currentLevel, so the caller has to keep the two in step.
void Game::LoadLevel(int index) {
  std::string file = LevelFileName(index);
  UnloadLevel();
  ReadLevelFile(file);
  PostLoadLevel();
}

void Game::LoadLevelSelect() {
  UnloadLevel();
  // Set before PostLoadLevel, which tests the state to decide whether to build the level-select
  // overlay.
  gGameState = kStateLevelSelect;
  ReadLevelFile(kLevelSelectFile);
  PostLoadLevel();
}

void Game::ReadLevelFile(std::string path) {
  ContentFile in(path, "level");
  std::string word;
  while (in >> word) objects.push_back(GameFactory::BuildObject(word));
}

void Game::UnloadLevel() {
  emitters.clear();

  // Unlike the typed lists, this one owns its systems, so they are deleted here and not merely
  // forgotten.
  for (PSystem* effect : gTransientEffects) delete effect;
  gTransientEffects.clear();

  blackHoles.clear();
  warps.clear();
  superNovas.clear();
  planets.clear();

  if (lineList != nullptr) {
    lineList->Clear();
    delete lineList;
    lineList = nullptr;
  }

  // The level stars belong to their Star component, deleted with the objects below.
  if (levelStars != nullptr) levelStars->particles.clear();

  delete backgroundStars;
  backgroundStars = nullptr;
  delete gGun;
  gGun = nullptr;

  // Deleting an object deletes its components and whatever they own. The typed lists are already
  // empty, so no dangling pointer stays in them; levelStars is reset right after for the same
  // reason.
  for (GameObject* object : objects) delete object;
  objects.clear();
  levelStars = nullptr;
}

void Game::PostLoadLevel() {
  // UnloadLevel left this null. It is made before the objects are initialised so that it already
  // exists when their components run.
  lineList = new LineList;
  lineList->MakeBuffer(LineList::kStandardCapacity);

  for (GameObject* object : objects) object->Initialize();

  if (!gLevelRecordsBuilt) {
    // The flag stays up for later loads, so the records are built on the first load only, whether
    // that is a level or the level select.
    gLevelRecordsBuilt = true;
    BuildLevelRecords();
  }

  // A star picked in the previous level must not carry over, since its particles are gone.
  pickedStar = nullptr;
  gunCharges = 0;

  // Without a renderer the camera is null: the gun receives that null and the reset below is
  // skipped.
  Camera* camera = gDirect3DObj != nullptr ? gDirect3DObj->camera : nullptr;
  gGun = new PGun(camera);
  gGun->Init("Textures\\gun_star.png");

  backgroundStars = new PStarSky(kBackgroundStars, true);
  backgroundStars->Init("Textures\\star.png");

  // Loading the level select does not change currentLevel, so there these settings still come from
  // the level it names.
  const LevelInfo* level = LevelAt(currentLevel);
  if (camera != nullptr) camera->Reset(level != nullptr && level->introSlide);

  if (gGameState == kStateLevelSelect) {
    BuildLevelSelect();
    if (levelStars != nullptr) LoadTexture(&levelStars->texture, "Textures\\planet.png");
  }

  levelValue = level != nullptr ? level->value : kUnlistedLevelValue;
  fillThreshold = kFillThreshold;
}
