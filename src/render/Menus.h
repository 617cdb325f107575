// The menu screens: the main menu, the pause menu and the controls and credits screens, drawn as
// image buttons over full-screen images by the frame.
#pragma once

#include <string>

// The image shown by the controls or credits screen while it is open (empty otherwise), so that
// it can be loaded again after a device reset.
extern std::string gScreenImageFile;

// The main menu's six buttons, in their one order (the pause menu reuses them).
void MakeMainMenuButtons();
// Releases every button's texture and empties the list, front first.
void ClearButtons();
// At the end of the splash: the main menu's background image and its buttons.
void SetUpMainMenu();

// The button passes, run inside the scene with the sprite batch open. The main menu's pass
// returns true when the start button was pressed: the frame then loads the level select after
// the scene.
bool MainMenuPass();
void PauseMenuPass();
void ScreenPass();
