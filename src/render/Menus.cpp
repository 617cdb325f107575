/*
 * Runs the menu screens from one shared list of image buttons: a pass walks the list, tests each
 * shown button against the mouse, turns a click into a state change and draws the button. The main
 * and pause menus use the same list, each leaving out one entry. Controls and credits replace it
 * with a lone back button, and going back rebuilds the menu list and restores the state saved on
 * opening. An action that replaces the list ends the pass, because the iterator and the file name
 * in use die with the old entries.
 */
#include "render/Menus.h"

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameStates.h"
#include "engine/Input.h"
#include "game/Game.h"
#include "render/Direct3DObj.h"
#include "render/ImageSurface.h"
#include "render/RenderDevice.h"

std::string gScreenImageFile;

namespace {

struct ButtonPlace {
  const char* file;
  float x, y;
};

// The main menu's buttons in list order; the start and to-main-menu buttons overlap but never
// show together.
constexpr ButtonPlace kMainMenuButtons[] = {
    {"Models\\start.png", 40, 400},     {"Models\\tomainmenu.png", 20, 400},
    {"Models\\controls.png", 188, 400}, {"Models\\quit.png", 336, 400},
    {"Models\\credits.png", 484, 400},  {"Models\\fullscreen.png", 632, 400},
};
constexpr float kButtonWidth = 128;
constexpr float kButtonHeight = 32;
constexpr float kHoverScale = 1.25f;

constexpr const char* kControlsImage = "Models\\controlscreen.png";
constexpr const char* kCreditsImage = "Models\\creditscreen.png";
constexpr const char* kBackButton = "Models\\back.png";

enum class Screen { MainMenu, PauseMenu, ControlsOrCredits };

// What a click on a button did to the pass.
enum class After {
  Continue,  // the list stands: draw this button and go on
  Stop,      // the list was replaced: the pass ends at once
};

// Scales about the button's own centre, then moves it into place, so a hovered button grows evenly
// on all sides. The start button at (40, 400), 128 x 32, drawn at 1.25 becomes 160 x 40 and covers
// 24 to 184 across and 396 to 436 down.
void DrawButton(const MenuButton& button, float scale) {
  Direct3DObj* renderer = gDirect3DObj;
  D3DXVECTOR2 centre(button.width / 2, button.height / 2);
  D3DXVECTOR2 scaling(scale, scale);
  D3DXVECTOR2 translation(button.x, button.y);
  D3DXMATRIX transform;
  D3DXMatrixTransformation2D(&transform, &centre, 0, &scaling, &centre, 0, &translation);
  renderer->sprite->SetTransform(&transform);
  RECT source = {0, 0, static_cast<LONG>(button.width), static_cast<LONG>(button.height)};
  const FadeColour& tint = renderer->fadeColour;
  renderer->sprite->Draw(button.texture, &source, nullptr, nullptr,
                         D3DCOLOR_ARGB(tint.alpha, tint.red, tint.green, tint.blue));
}

// Opens the controls or credits screen: its image, and the back button alone in the list.
void OpenScreen(const char* image, float backX, float backY) {
  // Saved before the state is overwritten: BackAction returns to it, which is how one back button
  // serves both the main menu and the pause menu.
  gPreviousState = gGameState;
  gGameState = kStateScreen;
  gScreenImageFile = image;
  LoadImageSurface(&gScreenSurface, RenderDevice(), image);
  ClearButtons();
  gDirect3DObj->buttons.push_back(
      gDirect3DObj->MakeButton(kBackButton, backX, backY, kButtonWidth, kButtonHeight));
}

After MainMenuAction(const std::string& file, bool* startPressed) {
  if (file == "Models\\start.png") {
    gEngine->elapsedSeconds = 0;
    gGameState = kStateLevelSelect;
    *startPressed = true;
    Audio::Play("chord3.aiff");
  } else if (file == "Models\\controls.png") {
    Audio::Play("StarDropSlide.mp3");
    OpenScreen(kControlsImage, 650, 565);
    return After::Stop;
  } else if (file == "Models\\credits.png") {
    Audio::Play("StarDropFlam.mp3");
    OpenScreen(kCreditsImage, 150, 558);
    return After::Stop;
  } else if (file == "Models\\quit.png") {
    gGameState = kStateQuit;
  } else if (file == "Models\\fullscreen.png") {
    gFullscreenRequest = true;
    Audio::Play("StarHit2Sharp.aif");
  }
  return After::Continue;
}

After PauseMenuAction(const std::string& file) {
  if (file == "Models\\tomainmenu.png") {
    gGame->LoadLevelSelect();
    gGameState = kStateMainMenu;
  } else if (file == "Models\\controls.png") {
    OpenScreen(kControlsImage, 650, 565);
    return After::Stop;
  } else if (file == "Models\\credits.png") {
    OpenScreen(kCreditsImage, 100, 558);
    return After::Stop;
  } else if (file == "Models\\quit.png") {
    gGameState = kStateQuit;
  } else if (file == "Models\\fullscreen.png") {
    gFullscreenRequest = true;
  }
  return After::Continue;
}

// Undoes OpenScreen. The file name is cleared together with the surface, so that a device reset
// finds no screen image to load again, and the old list is emptied first because
// MakeMainMenuButtons only appends.
After BackAction() {
  ReleaseSlot(gScreenSurface);
  gScreenImageFile.clear();
  ClearButtons();
  MakeMainMenuButtons();
  gGameState = gPreviousState;
  return After::Stop;
}

// The main menu has no way back to itself, and the pause menu cannot start the game again.
bool Skips(Screen screen, const std::string& file) {
  return (screen == Screen::MainMenu && file == "Models\\tomainmenu.png") ||
         (screen == Screen::PauseMenu && file == "Models\\start.png");
}

// Tests and draws every button the screen shows, in list order; a hovered button is drawn 25 %
// larger about its centre, and a click on it runs the screen's action.
bool ButtonPass(Screen screen) {
  bool startPressed = false;
  // Read once before the loop, so every button in the pass is judged by the same answer.
  const bool click = KeyTriggered(VK_LBUTTON);
  auto& buttons = gDirect3DObj->buttons;
  for (auto it = buttons.begin(); it != buttons.end(); ++it) {
    // A skipped button is neither drawn nor tested. Start covers 40 to 168 and to-main-menu 20 to
    // 148 in the same row, so without this a click at 100 would hit both.
    if (Skips(screen, it->file)) continue;
    float scale = 1.0f;
    if (it->IsMouseOver()) {
      if (click) {
        After after = screen == Screen::MainMenu    ? MainMenuAction(it->file, &startPressed)
                      : screen == Screen::PauseMenu ? PauseMenuAction(it->file)
                                                    : BackAction();
        if (after == After::Stop) return startPressed;
      }
      scale = kHoverScale;
    }
    DrawButton(*it, scale);
  }
  return startPressed;
}

}  // namespace

bool MenuButton::IsMouseOver() const {
  const float mx = gInput->mouseX;
  const float my = gInput->mouseY;
  // The edges count as inside, and the test uses the unscaled rectangle: the enlarged drawing of a
  // hovered button does not widen the area that reacts.
  return x <= mx && mx <= x + width && y <= my && my <= y + height;
}

MenuButton Direct3DObj::MakeButton(std::string file, float x, float y, float width, float height) {
  MenuButton button;
  D3DXCreateTextureFromFileA(device, file.c_str(), &button.texture);
  button.x = x;
  button.y = y;
  button.width = width;
  button.height = height;
  // Moved last, because the texture load above still reads the name.
  button.file = std::move(file);
  return button;
}

void MakeMainMenuButtons() {
  for (const ButtonPlace& place : kMainMenuButtons)
    gDirect3DObj->buttons.push_back(
        gDirect3DObj->MakeButton(place.file, place.x, place.y, kButtonWidth, kButtonHeight));
}

void ClearButtons() {
  auto& buttons = gDirect3DObj->buttons;
  while (!buttons.empty()) {
    if (buttons.front().texture != nullptr) buttons.front().texture->Release();
    buttons.pop_front();
  }
}

void SetUpMainMenu() {
  LoadImageSurface(&gMenuBackground, RenderDevice(), "Models\\logo.png");
  MakeMainMenuButtons();
}

bool MainMenuPass() {
  // Null rectangles stretch the whole image over the whole back buffer. Without a background the
  // buttons are still drawn and work.
  if (gMenuBackground != nullptr)
    RenderDevice()->StretchRect(gMenuBackground, nullptr, gBackBuffer, nullptr, D3DTEXF_NONE);
  return ButtonPass(Screen::MainMenu);
}

void PauseMenuPass() {
  // The result is dropped: start is skipped on this screen, so it is false here.
  ButtonPass(Screen::PauseMenu);
}

void ScreenPass() {
  ButtonPass(Screen::ControlsOrCredits);
}
