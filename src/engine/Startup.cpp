#include "engine/Startup.h"

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "engine/GameWindow.h"
#include "engine/Input.h"
#include "game/Game.h"
#include "game/Gamestate.h"
#include "render/Direct3DObj.h"

// The one list of the systems, in the order of creation, update and destruction. Direct3DObj
// needs the window; Game and Gamestate already make device resources in their constructors.
void CreateSystems(const std::function<void()>& afterWindow) {
  new Engine();
  gEngine->systems.push_back(new GameWindow());
  if (afterWindow) afterWindow();
  gEngine->systems.push_back(new GameFactory());
  gEngine->systems.push_back(new Direct3DObj(gGameWindow->hwnd));
  gEngine->systems.push_back(new Input());
  gEngine->systems.push_back(new Game());
  gEngine->systems.push_back(new Audio());
  gEngine->systems.push_back(new Gamestate());
}

int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand) {
  CreateSystems();
  gEngine->Run();
  gEngine->Shutdown();
  return 0;
}
