// Keys as the desktop platform numbers them: SDL key events become Windows virtual-key codes.
#pragma once

#include <SDL2/SDL_keyboard.h>

// The virtual-key code (1 to 255) of a key, or 0 when the key has none. Letters and digits are
// their upper-case character codes; a letter key whose layout yields another script falls back to
// the Latin letter of its position, as virtual-key codes do.
int VirtualKeyFor(SDL_Keycode key, SDL_Scancode scancode);
// Keys that the platform reports as system keys whatever the modifiers (F10, Alt itself).
bool IsSystemKey(int virtualKey);
