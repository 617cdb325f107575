/*
 * Maps SDL keys to virtual-key codes in steps, each of which hands over to the next when it finds
 * nothing: letters and digits by arithmetic, then the keys listed in Special, which itself ends in
 * Punctuation, and last the key's physical position. 0 serves as "not found" throughout, so no
 * table may use it as a real code.
 */
#include "platform/win32/sdl/SdlKeys.h"

#include <SDL2/SDL_keycode.h>

namespace {

constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
              VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE_KEY = 0x1B,
              VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
              VK_LEFT_KEY = 0x25, VK_UP_KEY = 0x26, VK_RIGHT_KEY = 0x27, VK_DOWN_KEY = 0x28,
              VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A,
              VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70,
              VK_F10_KEY = 0x79;

// Goes by the character the layout yields, not by the key's position; the codes are those these
// characters have on a US keyboard.
int Punctuation(SDL_Keycode key) {
  switch (key) {
    case SDLK_SEMICOLON:
      return 0xBA;
    case SDLK_EQUALS:
      return 0xBB;
    case SDLK_COMMA:
      return 0xBC;
    case SDLK_MINUS:
      return 0xBD;
    case SDLK_PERIOD:
      return 0xBE;
    case SDLK_SLASH:
      return 0xBF;
    case SDLK_BACKQUOTE:
      return 0xC0;
    case SDLK_LEFTBRACKET:
      return 0xDB;
    case SDLK_BACKSLASH:
      return 0xDC;
    case SDLK_RIGHTBRACKET:
      return 0xDD;
    case SDLK_QUOTE:
      return 0xDE;
    default:
      return 0;
  }
}

// Left and right modifiers share one code, as do the two Enter keys, so the side cannot be told
// from the result.
int Special(SDL_Keycode key) {
  switch (key) {
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    case SDLK_PAUSE:
      return VK_PAUSE;
    case SDLK_CAPSLOCK:
      return VK_CAPITAL;
    case SDLK_ESCAPE:
      return VK_ESCAPE_KEY;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_END:
      return VK_END;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_LEFT:
      return VK_LEFT_KEY;
    case SDLK_UP:
      return VK_UP_KEY;
    case SDLK_RIGHT:
      return VK_RIGHT_KEY;
    case SDLK_DOWN:
      return VK_DOWN_KEY;
    case SDLK_INSERT:
      return VK_INSERT;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_KP_MULTIPLY:
      return VK_MULTIPLY;
    case SDLK_KP_PLUS:
      return VK_ADD;
    case SDLK_KP_MINUS:
      return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
      return VK_DECIMAL;
    case SDLK_KP_DIVIDE:
      return VK_DIVIDE;
    case SDLK_KP_0:
      return VK_NUMPAD0;
    default:
      break;
  }
  // SDL numbers keypad 1 to 9 in a row but puts 0 after 9, hence the separate case for 0 above.
  // Keypad 5 gives 0x60 + 1 + 4 = 0x65.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (key - SDLK_KP_1);
  // F10 gives 0x70 + 9 = 0x79, the value IsSystemKey tests for.
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  return Punctuation(key);
}

}  // namespace

int VirtualKeyFor(SDL_Keycode key, SDL_Scancode scancode) {
  // SDL's letter keycodes are the lower-case characters: SDLK_c gives 'A' + 2 = 'C'.
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  // Must come before the position test: on a French layout the key at the M position yields a
  // comma, which has to become 0xBC and not 'M'.
  if (int code = Special(key)) return code;
  // A Cyrillic layout yields no Latin letter for the key at the A position, so it gets here and
  // becomes 'A'.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return 'A' + (scancode - SDL_SCANCODE_A);
  return 0;
}

bool IsSystemKey(int virtualKey) {
  return virtualKey == VK_F10_KEY || virtualKey == VK_MENU;
}
