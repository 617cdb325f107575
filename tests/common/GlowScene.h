// A level built straight into the Game's lists, without level files, for the glow pipeline's
// tests and frame benchmark: every kind of object the glow and plain passes draw.
#pragma once

#include <vector>

#include "game/Emitter.h"
#include "game/Game.h"
#include "game/Planet.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PFireworks.h"
#include "game/particles/PGun.h"
#include "game/particles/PRandEffects.h"
#include "game/particles/PStarSky.h"
#include "game/particles/PStream.h"
#include "game/particles/SuperNova.h"
#include "game/particles/Warp.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"

// How many of each object the scene holds; a zero or false leaves that kind out.
struct GlowSceneSize {
  int skyStars = 2000;
  int streams = 2;
  int streamParticles = 2000;
  int warps = 2;
  int blackHoles = 2;
  int fireworks = 500;
  int superNovas = 0;
  int planets = 0;
  bool gun = false;
  bool levelStars = true;
  bool levelSelectLines = false;
  int levelSelectStreams = 0;
};

// Owns what it adds to the Game and the global lists, and takes it out again when destroyed.
class GlowScene {
 public:
  // Appends to the Game's lists and the global ones without clearing them first. The textured
  // systems are initialised before being listed, so a pass that walks the lists finds them ready
  // to draw. A gun also needs gDirect3DObj and its camera to exist already.
  GlowScene(Game* game, const GlowSceneSize& size) : game_(game) {
    const char* glow = "Textures\\glow.png";
    for (int i = 0; i < size.streams; ++i) {
      auto* emitter = new Emitter;
      emitter->stream =
          new PStream(D3DXVECTOR3(-40.0f, 135.0f + 30.0f * i, 100), size.streamParticles);
      emitter->stream->Init(glow);
      game->emitters.push_back(emitter);
    }
    for (int i = 0; i < size.blackHoles; ++i) {
      // Each further hole lies 40 units right and 40 up: the first is at (-5, 130), the second at
      // (35, 170).
      auto* hole = new PBlackHole(-5.0f + 40.0f * i, 130.0f + 40.0f * i, 100, 10, 1.0f, 12, false);
      hole->Init(glow);
      game->blackHoles.push_back(hole);
    }
    for (int i = 0; i < size.warps; ++i) {
      auto* warp = new Warp(D3DXVECTOR3(-30.0f + 30.0f * i, 185, 100), 4);
      // Only the entrance goes into the Game's list; the exit is reached through it, so
      // initialising, updating and deleting must each handle both. The pairs move towards each
      // other: entrance x is -30 then 0, exit x is 40 then 10.
      warp->exit = new Warp(D3DXVECTOR3(40.0f - 30.0f * i, 115, 100), 4);
      warp->Init(glow);
      warp->exit->Init(glow);
      game->warps.push_back(warp);
    }
    if (size.skyStars > 0) {
      game->backgroundStars = new PStarSky(size.skyStars, true);
      game->backgroundStars->Init("Textures\\star.png");
    }
    if (size.levelStars) {
      // Made with no stars of its own; the loop adds four at x -20, 0, 20 and 40, with y
      // alternating between 150 and 160.
      levelStars_ = new PStarSky(0, false);
      levelStars_->Init("Textures\\star.png");
      for (int i = 0; i < 4; ++i)
        levelStars_->AddStar(D3DXVECTOR3(-20.0f + 20.0f * i, 150.0f + 10.0f * (i % 2), 100),
                             D3DCOLOR_XRGB(255, 255, 255));
      game->levelStars = levelStars_;
    }
    if (size.fireworks > 0) {
      auto* burst = new PFireworks(D3DXVECTOR3(30, 150, 100), size.fireworks);
      burst->Init(glow);
      gTransientEffects.push_back(burst);
    }
    for (int i = 0; i < size.levelSelectStreams; ++i) {
      auto* stream = new PRandEffects(D3DXVECTOR3(-30, 140, 100), D3DXVECTOR3(30, 160, 100));
      stream->Init(glow);
      gLevelSelectStreams.push_back(stream);
    }
    if (size.gun) {
      gGun = new PGun(gDirect3DObj->camera);
      gGun->Init("Textures\\gun_star.png");
      gGun->AddParticle(D3DCOLOR_XRGB(255, 0, 0), 4);
    }
    if (size.levelSelectLines) {
      game->lineList = new LineList;
      // The buffer is made before the line is added, and the vertices are built last so that they
      // include it.
      game->lineList->MakeBuffer(LineList::kStandardCapacity);
      game->lineList->AddLine(D3DCOLOR_XRGB(120, 160, 255), D3DXVECTOR3(-30, 140, 100),
                              D3DXVECTOR3(30, 160, 100));
      game->lineList->BuildVertices();
    }
    // Planets stand in a row 40 units apart, at x -20, 20, 60 and so on. They get no Init call
    // here, and Update below does not advance them.
    for (int i = 0; i < size.planets; ++i)
      game->planets.push_back(new Planet(8, -20.0f + 40.0f * i, 160, 100));
    for (int i = 0; i < size.superNovas; ++i) {
      // Every supernova is placed at the same point, so several of them overlap completely.
      auto* nova = new SuperNova(D3DXVECTOR3(0, 170, 100), 100);
      nova->Init(glow);
      game->superNovas.push_back(nova);
    }
  }

  // Deletes whatever the lists hold at this moment, not just what the constructor added, so
  // objects that others put there must not be freed again elsewhere.
  ~GlowScene() {
    Game& game = *game_;
    for (Emitter* emitter : game.emitters) delete emitter;
    game.emitters.clear();
    for (PBlackHole* hole : game.blackHoles) delete hole;
    game.blackHoles.clear();
    for (Warp* warp : game.warps) {
      // The exit goes first, while the entrance that holds its pointer still exists.
      delete warp->exit;
      delete warp;
    }
    game.warps.clear();
    for (Planet* planet : game.planets) delete planet;
    game.planets.clear();
    for (SuperNova* nova : game.superNovas) delete nova;
    game.superNovas.clear();
    for (PSystem* stream : gLevelSelectStreams) delete stream;
    gLevelSelectStreams.clear();
    // Null when the scene has no level stars, which delete accepts.
    delete levelStars_;
    game.levelStars = nullptr;
    // Comes last, when the lists above are empty and levelStars is null, so unloading cannot reach
    // the objects already deleted through them.
    game.UnloadLevel();
  }

  // What the level's update moves each frame: the streams, black holes, warps, supernovas and
  // effects of the level (the level stars and the sky never move).
  void Update(float dt) {
    Game& game = *game_;
    for (Emitter* emitter : game.emitters) emitter->stream->Update(dt);
    for (PBlackHole* hole : game.blackHoles) hole->Update(dt);
    for (Warp* warp : game.warps) {
      warp->Update(dt);
      warp->exit->Update(dt);
    }
    for (SuperNova* nova : game.superNovas) nova->Update(dt);
    for (PSystem* effect : gTransientEffects) effect->Update(dt);
    for (PSystem* stream : gLevelSelectStreams) stream->Update(dt);
    // The gun is global and optional, so it is advanced whenever one exists, whoever made it.
    if (gGun != nullptr) gGun->Update(dt);
  }

 private:
  // Not owned; the Game must outlive the scene, since the destructor still uses it.
  Game* game_;
  // Kept here as well as in the Game, so that the destructor deletes the sky this scene made even
  // if the Game's pointer has changed.
  PStarSky* levelStars_ = nullptr;
};
