// Arbitrary bytes through the level reader and the object-file reader of the gameplay
// components, then a few frames of the level they make, on the null backends. The input is split
// at zero bytes: the first part is the level file, the next ones (up to eight) are object files
// that the level names as "o1" to "o8". An input without a zero byte is one object file named by
// a level of one word. Run from the game's data folder (tests/fuzz/run.sh does).

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/Random.h"
#include "game/Emitter.h"
#include "game/Game.h"
#include "game/Planet.h"
#include "game/particles/PBlackHole.h"
#include "game/particles/PGun.h"
#include "game/particles/PStarSky.h"
#include "game/particles/PStream.h"
#include "game/particles/SuperNova.h"
#include "game/particles/Warp.h"
#include "platform/Backends.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"

namespace {

constexpr int kMaxObjects = 8;
constexpr int kFrames = 3;

void StartOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  UseNullBackends();
  new GameFactory;
  new Direct3DObj(nullptr);
  new Game;
  gDirect3DObj->device->BeginScene();
  gDirect3DObj->device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
}

std::string ObjectPath(int index) {
  return FuzzFolder() + "/o" + std::to_string(index);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The level's words, with "o1".."o8" turned into the object files written for this input. Other
// words stay as they are unless they name a path outside the content folder.
std::string LevelText(const std::string& text) {
  std::istringstream in(text);
  std::string word, level;
  while (in >> word) {
    if (word.size() == 2 && word[0] == 'o' && word[1] >= '1' && word[1] <= '8') {
      level += ObjectPath(word[1] - '0') + "\n";
    } else if (word.find_first_of("/\\") == std::string::npos && word != "..") {
      level += word + "\n";
    }
  }
  return level;
}

void PlayFrames() {
  Game& game = *gGame;
  for (int frame = 0; frame < kFrames; ++frame) {
    float dt = 1.0f / 60;
    if (gGun != nullptr) gGun->Update(dt);
    for (size_t i = 0; i < gTransientEffects.size(); ++i) gTransientEffects[i]->Update(dt);
    if (game.levelStars != nullptr) game.levelStars->Update(dt);
    for (Emitter* emitter : game.emitters) emitter->stream->Update(dt);
    for (SuperNova* nova : game.superNovas) nova->Update(dt);
    for (PBlackHole* hole : game.blackHoles) hole->Update(dt);
    for (Planet* planet : game.planets) {
      planet->Update();
      planet->IsBeingFilled();
      planet->lines->Draw();
    }
    for (Warp* warp : game.warps) {
      warp->Update(dt);
      warp->exit->Update(dt);
      warp->Render();
      warp->exit->Render();
    }
    for (Emitter* emitter : game.emitters) emitter->stream->Render();
    for (PBlackHole* hole : game.blackHoles) hole->Render();
    if (game.levelStars != nullptr) game.levelStars->Render();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() <= kMaxObjects) {
    size_t zero = input.find('\0', start);
    parts.push_back(
        input.substr(start, zero == std::string::npos ? std::string::npos : zero - start));
    if (zero == std::string::npos) break;
    start = zero + 1;
  }
  if (parts.size() == 1) parts = {"o1", input};
  for (int i = 1; i <= kMaxObjects; ++i) {
    WriteFile(ObjectPath(i), i < static_cast<int>(parts.size()) ? parts[i] : "");
  }
  std::string levelPath = FuzzFolder() + "/level.txt";
  WriteFile(levelPath, LevelText(parts[0]));

  SeedRandom(static_cast<uint32_t>(size));
  gGameState = size % 3 == 0 ? 10 : 2;
  gGame->currentLevel = static_cast<int>(size % 18);
  gGame->UnloadLevel();
  gGame->ReadLevelFile(levelPath);
  gGame->PostLoadLevel();
  PlayFrames();
  gGame->UnloadLevel();
  RecordingDevice()->ClearLog();  // it keeps every draw until cleared
  return 0;
}
