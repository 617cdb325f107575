#include "game/Game.h"

#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "game/BlackHoleCreator.h"
#include "game/Emitter.h"
#include "game/GameDeviceResources.h"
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
constexpr int kLevelSelectState = 10;
constexpr int kBackgroundStars = 2000;
// Game::lineList: room for 512 lines of two 16-byte vertices.
constexpr UINT kLineListBytes = 512 * 2 * sizeof(LineVertex);
constexpr int kFillThreshold = 500;

const char* const kLevelFiles[] = {
    "Levels\\easy1_level.txt",   "Levels\\easy2_level.txt",   "Levels\\normal2_level.txt",
    "Levels\\normal1_level.txt", "Levels\\normal5_level.txt", "Levels\\normal5_level.txt",
    "Levels\\normal3_level.txt", "Levels\\hard1_level.txt",   "Levels\\hard2_level.txt",
    "Levels\\hard3_level.txt",   "Levels\\normal6_level.txt", "Levels\\normal6_level.txt",
    "Levels\\hard7_level.txt",   "Levels\\hard5_level.txt",   "Levels\\hard4_level.txt",
    "Levels\\hard6_level.txt",   "Levels\\hard8_level.txt",   "Levels\\easy4_level.txt",
};
constexpr int kLevelCount = sizeof kLevelFiles / sizeof kLevelFiles[0];

// The fill-mark threshold of the stream for a level.
int LevelValueFor(int level) {
  switch (level) {
    case 0:
      return 100;
    case 4:
    case 5:
      return 400;
    case 6:
      return 120;
    default:
      return 80;
  }
}
}  // namespace

std::string LevelFileName(int index) {
  if (index < 0 || index >= kLevelCount) return "";
  return kLevelFiles[index];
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
  GameFactory::RegisterCreator("Emitter", &emitter);
  GameFactory::RegisterCreator("PStarSky", &star);
  GameFactory::RegisterCreator("PBlackHole", &blackHole);
  GameFactory::RegisterCreator("Planet", &planet);
  GameFactory::RegisterCreator("Warp", &warp);
  GameFactory::RegisterCreator("SuperNova", &superNova);
  GameFactory::RegisterCreator("LineSystem", &lineSystem);

  gunCharges = 0;
  levelValue = 1;
  fillThreshold = 10;
  backgroundStars = nullptr;
  levelStars = nullptr;
  lineList = nullptr;
  lastLevelIndex = 17;
  currentLevel = 0;
  levelWon = false;
  levelsCompleted = 0;
  stepsUnlocked = 0;

  gLevelSelectStars = new PStarSky(0, false);
  gLevelSelectStars->Init("Textures\\planet.png");
  gLevelSelectLines = new LineList;
}

// The process ends right after the engine destroys its systems: nothing is unloaded here.
Game::~Game() = default;

void Game::LoadLevel(int index) {
  std::string file = LevelFileName(index);
  UnloadLevel();
  ReadLevelFile(file);
  PostLoadLevel();
}

void Game::ReadLevelFile(std::string path) {
  ContentFile in(path, "level");
  std::string word;
  while (in >> word) objects.push_back(GameFactory::BuildObject(word));
}

void Game::UnloadLevel() {
  emitters.clear();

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

  for (GameObject* object : objects) delete object;
  objects.clear();
  levelStars = nullptr;
}

void Game::PostLoadLevel() {
  lineList = new LineList;
  if (IDirect3DDevice9* device = RendererDevice()) {
    if (FAILED(device->CreateVertexBuffer(kLineListBytes, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                          D3DPOOL_DEFAULT, &lineList->vertexBuffer, nullptr))) {
      lineList->vertexBuffer = nullptr;
    }
  }

  for (GameObject* object : objects) object->Initialize();

  if (!gLevelRecordsBuilt) {
    gLevelRecordsBuilt = true;
    BuildLevelRecords();
  }

  pickedStar = nullptr;
  gunCharges = 0;

  Camera* camera = gDirect3DObj != nullptr ? gDirect3DObj->camera : nullptr;
  gGun = new PGun(camera);
  gGun->Init("Textures\\gun_star.png");

  backgroundStars = new PStarSky(kBackgroundStars, true);
  backgroundStars->Init("Textures\\star.png");

  if (camera != nullptr) camera->Reset();

  if (gGameState == kLevelSelectState) {
    BuildLevelSelect();
    if (levelStars != nullptr) LoadGameTexture(&levelStars->texture, "Textures\\planet.png");
  }

  levelValue = LevelValueFor(currentLevel);
  fillThreshold = kFillThreshold;
}
