// The gameplay system: the loaded level, its typed lists of what the components made, level
// loading, the rules of a level and of the level select, and the player's progress.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "engine/MasterSystem.h"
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
  void ReadLevelFile(std::string path);
  void UnloadLevel();
  void PostLoadLevel();
  void CompleteLevel();
  // The point on the play plane z = 100 under a client point.
  D3DXVECTOR3 MouseToWorld(int x, int y);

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
  int lastLevelIndex = 17;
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

extern Game* gGame;
extern PGun* gGun;
extern PStarSky* gLevelSelectStars;
extern LineList* gLevelSelectLines;
extern std::vector<PSystem*> gTransientEffects;
extern std::vector<PSystem*> gLevelSelectStreams;
extern const std::string gTutorialText;
