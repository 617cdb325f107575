// The factory, the renderer and the Game on the real OpenGL device, drawing into an 800 x 600
// window of SDL's offscreen driver, for the backend tests and benchmarks that look at real
// frames. They are made as the entry point makes them: the renderer before the Game, whose
// constructor makes device resources. The window backend is left to the caller.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "GameTeardown.h"
#include "engine/Engine.h"
#include "engine/GameFactory.h"
#include "game/Game.h"
#include "platform/NativeWindow.h"
#include "platform/d3d9/D3D9Backend.h"
#include "render/Direct3DObj.h"

class OffscreenGame {
 protected:
  // Opens an 800 x 600 window for the OpenGL device; false, with the reason in Failure(), when
  // there is no video driver or no window.
  bool OpenOffscreenWindow(const char* title) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    UseOpenGLDevice();  // before the first window made for OpenGL
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail();
    video_ = true;
    window_ = SDL_CreateWindow(title, 0, 0, 800, 600, SDL_WINDOW_OPENGL);
    return window_ != nullptr || Fail();
  }

  // Opens the window behind the handle and makes the parts in state 2 (a level); false as
  // OpenOffscreenWindow is.
  bool StartOffscreenGame(const char* title, HWND handle) {
    if (!OpenOffscreenWindow(title)) return false;
    handle_ = handle;
    RegisterNativeWindow(handle_, window_);
    gGameState = 2;
    factory_ = new GameFactory;
    renderer_ = new Direct3DObj(handle_);
    game_ = new Game;
    return true;
  }

  // Frees all that StartOffscreenGame (or OpenOffscreenWindow) made, whether or not it got that
  // far.
  void StopOffscreenGame() {
    DestroyGameParts(game_, factory_, renderer_);
    game_ = nullptr;
    factory_ = nullptr;
    renderer_ = nullptr;
    if (window_ != nullptr) {
      if (handle_ != nullptr) RegisterNativeWindow(handle_, nullptr);
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_ = false;
  }

  const std::string& Failure() const { return failure_; }

  SDL_Window* window_ = nullptr;
  GameFactory* factory_ = nullptr;
  Direct3DObj* renderer_ = nullptr;
  Game* game_ = nullptr;

 private:
  bool Fail() {
    failure_ = SDL_GetError();
    return false;
  }

  HWND handle_ = nullptr;
  bool video_ = false;
  std::string failure_;
};
