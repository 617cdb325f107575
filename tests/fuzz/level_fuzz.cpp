// Arbitrary bytes through every reader of level and object files, on the null backends: the
// level-file reader, the object-file reader, every component's parameter reader (in a level and
// on the level select, where the first star list and the first line list of a run fill the
// level-select registries), the level-select rules over those registries, and a few frames of
// the level the input makes. Every input reaches every reader: the run-wide first-of-the-run
// rules are opened again for each.
//
// The input is split at zero bytes: the first part is the level file, the next ones (up to eight)
// are object files. An input without a zero byte is one object file, named by a level of one
// word. The level file is written as it stands, except that its words name files of this run:
// "o1" to "o8" the object files, "o9" a folder, "o0" the zero device, and any other word a file
// that does not exist (a word too long to read stays as it is). Run from the game's data folder
// (tests/fuzz/run.sh does).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/LevelSelectRun.h"
#include "FuzzFolder.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameStates.h"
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
#include "platform/ContentFile.h"
#include "platform/d3d9/recording/RecordingDevice.h"
#include "render/Direct3DObj.h"
#include "render/LineList.h"
#include "render/Model.h"

namespace {

constexpr int kMaxObjects = 8;
constexpr int kFrames = 3;
// Progress values the level-select rules are run with: none, each pair, and past the end.
constexpr int kProgress[] = {0, 1, 4, 6, 10, 12, 17, 18};

void StartOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  UseNullBackends();
  std::filesystem::create_directory(FuzzFolder() + "/folder");
  new GameFactory;
  new Direct3DObj(nullptr);
  new Game;
  // The engine registers the other two keywords; models themselves are model_fuzz's.
  static TemplatedCreator<WorldCoord> worldCoord;
  GameFactory::RegisterCreator("WorldCoord", &worldCoord);
  gDirect3DObj->device->BeginScene();
  gDirect3DObj->device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
}

std::string ObjectPath(int index) {
  return FuzzFolder() + "/o" + std::to_string(index);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The path a word of the level stands for in this run.
std::string WordPath(const std::string& word) {
  if (word.size() > kMaxContentWord) return word;
  if (word.size() == 2 && word[0] == 'o' && word[1] >= '1' && word[1] <= '8') {
    return ObjectPath(word[1] - '0');
  }
  if (word == "o9") return FuzzFolder() + "/folder";
  if (word == "o0") return "/dev/zero";
  return FuzzFolder() + "/absent";
}

// The level as written: its bytes, a byte-order mark and whitespace included, with each word
// replaced by the path it stands for.
std::string LevelText(const std::string& text) {
  std::string level;
  size_t i = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    level = text.substr(0, 3);
    i = 3;
  }
  while (i < text.size()) {
    if (IsSpace(text[i])) {
      level += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    level += WordPath(text.substr(i, end - i));
    i = end;
  }
  return level;
}

void ReadComponent(Creator* creator, int objectFile) {
  ContentFile in(ObjectPath(objectFile), "object");
  SystemComponent* component = creator->Create();
  component->Serialize(in);
  delete component;
}

// Every component's parameter reader on every object file in a level, and the star reader also
// on the level select (the only reader that reads by the game state).
void ReadEveryComponent(int objectFiles) {
  TemplatedCreator<Model> model;
  std::vector<Creator*> creators = {&model};
  for (auto& [keyword, creator] : gGameFactory->creators) creators.push_back(creator);
  for (int i = 1; i <= objectFiles; ++i) {
    gGameState = kStatePlaying;
    for (Creator* creator : creators) ReadComponent(creator, i);
    gGameState = kStateLevelSelect;
    ReadComponent(gGameFactory->creators.at("PStarSky"), i);
  }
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

// The level-select rules over the registries this input filled, at several stages of progress,
// then one completion, which reloads the game's own level select on them.
void RunLevelSelectRules(size_t size) {
  Game& game = *gGame;
  for (int progress : kProgress) {
    game.levelsCompleted = progress;
    game.stepsUnlocked = progress < 17 ? progress : 17;
    for (size_t i = 0; i < gLevelRecords.size(); ++i) {
      gLevelRecords[i].done = static_cast<int>(i) < progress;
    }
    if (game.levelStars != nullptr) game.levelStars->particles.clear();
    if (game.lineList != nullptr) game.lineList->Clear();
    BuildLevelSelect();
    if (game.levelStars != nullptr) {
      for (const Particle& star : game.levelStars->particles) FindLevelIndex(&star);
    }
  }
  game.levelsCompleted = 0;
  game.stepsUnlocked = 0;
  game.currentLevel = static_cast<int>(size % 19) - 1;
  game.CompleteLevel();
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
  Game& game = *gGame;
  game.UnloadLevel();
  ReopenLevelSelectReading();
  EmptyLevelSelectRegistries();
  ReadEveryComponent(static_cast<int>(parts.size()) - 1);

  // The whole level, in a level or (every third input) on the level select as the first of a run.
  ReopenLevelSelectReading();
  EmptyLevelSelectRegistries();
  gGameState = size % 3 == 0 ? kStateLevelSelect : kStatePlaying;
  game.currentLevel = static_cast<int>(size % 18);
  game.levelWon = false;
  game.ReadLevelFile(levelPath);
  game.PostLoadLevel();
  PlayFrames();
  if (gGameState == kStateLevelSelect) RunLevelSelectRules(size);
  game.UnloadLevel();
  RecordingDevice()->ClearLog();  // it keeps every draw until cleared
  return 0;
}
