// The gameplay system: the loaded level, its typed lists of what the components made, level
// loading, the rules of a level and of the level select, and the player's progress.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "engine/MasterSystem.h"
#include "game/Levels.h"
#include "platform/d3d9/d3dx9.h"

class GameObject;
class Emitter;
class PBlackHole;
class Warp;
class Planet;
class SuperNova;
class PStarSky;
class PSystem;
class PGun;
class LineList;
struct Particle;

class Game : public MasterSystem {
 public:
  Game();
  ~Game() override;
  void Update() override;

  void LoadLevel(int index);
  // Unloads whatever is loaded and loads the level select in game state 10, which builds it.
  void LoadLevelSelect();
  void ReadLevelFile(std::string path);
  void UnloadLevel();
  void PostLoadLevel();
  void CompleteLevel();
  // Where a dragged star is put for a client point: x and y at the picked star's distance from
  // the camera along the unprojected ray from the near plane, z = 100. Reads Game::pickedStar
  // (without one the distance is 0 and callers ignore the result).
  D3DXVECTOR3 MouseToWorld(int x, int y);

  // The typed lists own nothing: the objects' components do. The frame updates, draws and resets
  // the particle systems in them (and every other one) by the groups of game/ParticleScene.h: a
  // new list of systems is a new group there.
  std::list<GameObject*> objects;
  std::vector<Emitter*> emitters;
  Particle* pickedStar = nullptr;
  std::vector<PBlackHole*> blackHoles;
  std::vector<Warp*> warps;
  std::vector<Planet*> planets;
  std::vector<SuperNova*> superNovas;
  PStarSky* levelStars = nullptr;
  PStarSky* backgroundStars = nullptr;
  LineList* lineList = nullptr;
  int gunCharges = 0;
  int levelValue = 1;
  int fillThreshold = 10;
  int lastLevelIndex = kLastLevelIndex;
  int levelsCompleted = 0;
  int stepsUnlocked = 0;
  int currentLevel = 0;
  bool levelWon = false;
};

// One level star of the level select.
struct LevelRecord {
  bool done;
  D3DXVECTOR3 position;
};

// The level file of a level index ("Levels\\easy1_level.txt" for 0, ...); empty outside the level
// table.
std::string LevelFileName(int index);

// Level-select rules: one LevelRecord per star of gLevelSelectStars, once per
// run; the overlay stars and revealed lines of the current progress (Game::levelStars may be
// null when the level-select file has no "PStarSky"); the level index of a star.
void BuildLevelRecords();
void BuildLevelSelect();
int FindLevelIndex(const Particle* star);

extern Game* gGame;
extern PGun* gGun;
extern PStarSky* gLevelSelectStars;
extern LineList* gLevelSelectLines;
extern std::vector<PSystem*> gTransientEffects;
extern std::vector<PSystem*> gLevelSelectStreams;
extern std::vector<LevelRecord> gLevelRecords;
// BuildLevelRecords has run (the first Game::PostLoadLevel of the run). Only tests clear it.
extern bool gLevelRecordsBuilt;
extern const std::string gTutorialText;
