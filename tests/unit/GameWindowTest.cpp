// The window procedure's key and button rules, the message pump, the cursor chosen by gun
// charges and the mouse in client pixels, on the scripted window backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NullSystems.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/scripted/ScriptedWindow.h"

namespace {

// Drives a GameWindow and an Input through scripted messages and cursor positions, then reads back
// key state, mouse coordinates and the cursor shown. Key tests queue messages and let the window's
// Update pump them into the current Input. Mouse tests skip the pump: they place the cursor and
// call the Input's own Update, whose deltas depend on the sample before. The cursor tests at the
// end need a game as well, so they use NullSystems instead of the fixture.
struct Message {
  UINT message;
  WPARAM wParam;
};
using Frame = std::vector<Message>;

class GameWindowTest : public ::testing::Test {
 protected:
  // The null backends must be in place before the window is constructed. Starting from state 0
  // also makes the 4 expected after WM_CLOSE a real change.
  void SetUp() override {
    UseNullBackends();
    ForgetSystems();
    gGameState = 0;
    window = new GameWindow();
    input = new Input();
  }
  void TearDown() override {
    delete input;
    delete window;
    ForgetSystems();
  }
  // One frame of the window system: its messages are queued, then the window's pump runs.
  void RunFrame(const Frame& frame) {
    // Everything in one Frame is queued before the single Update, so it shares one pump. An empty
    // Frame still pumps once, which lets a test pass a frame without input.
    for (const Message& m : frame) ScriptedPostMessage(window->hwnd, m.message, m.wParam, 0);
    window->Update();
  }

  GameWindow* window = nullptr;
  Input* input = nullptr;
};

TEST_F(GameWindowTest, KeyAndButtonRules) {
  struct Case {
    const char* what;
    std::vector<Frame> frames;
    int key;
    bool down;
    // Judged after the last frame only: a key pressed in the first of three frames ends with down
    // true and this false.
    bool pressedThisFrame;
  };
  const Case cases[] = {
      {"a key goes down and is pressed this frame", {{{WM_KEYDOWN, 'A'}}}, 'A', true, true},
      {"pressed and released in one pump: never seen",
       {{{WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}}},
       'A',
       false,
       false},
      {"held over frames: pressed only in the first",
       {{{WM_KEYDOWN, 'W'}}, {{WM_KEYDOWN, 'W'}}, {}},
       'W',
       true,
       false},
      {"released", {{{WM_KEYDOWN, 'Q'}}, {{WM_KEYUP, 'Q'}}}, 'Q', false, false},
      {"a click after Escape in one pump: Escape no longer pressed",
       {{{WM_KEYDOWN, VK_ESCAPE}, {WM_LBUTTONDOWN, 0}}},
       VK_ESCAPE,
       true,
       false},
      {"a click after Escape in one pump: the button is pressed",
       {{{WM_KEYDOWN, VK_ESCAPE}, {WM_LBUTTONDOWN, 0}}},
       VK_LBUTTON,
       true,
       true},
      {"left pressed while right is held: right stays down",
       {{{WM_RBUTTONDOWN, 0}}, {{WM_LBUTTONDOWN, 0}}},
       VK_RBUTTON,
       true,
       false},
      {"left pressed while right is held",
       {{{WM_RBUTTONDOWN, 0}}, {{WM_LBUTTONDOWN, 0}}},
       VK_LBUTTON,
       true,
       true},
      {"releasing left leaves right down",
       {{{WM_RBUTTONDOWN, 0}, {WM_LBUTTONDOWN, 0}}, {{WM_LBUTTONUP, 0}}},
       VK_RBUTTON,
       true,
       false},
      {"releasing right clears only right",
       {{{WM_RBUTTONDOWN, 0}, {WM_LBUTTONDOWN, 0}}, {{WM_RBUTTONUP, 0}}},
       VK_RBUTTON,
       false,
       false},
      {"a button-up that never came: the next press is not pressed this frame",
       {{{WM_LBUTTONDOWN, 0}}, {}, {{WM_LBUTTONDOWN, 0}}},
       VK_LBUTTON,
       true,
       false},
      {"right button", {{{WM_RBUTTONDOWN, 0}}}, VK_RBUTTON, true, true},
      {"system keys (Alt combinations, F10) are not recorded",
       {{{WM_SYSKEYDOWN, 'F'}, {WM_SYSKEYDOWN, VK_F10}}},
       'F',
       false,
       false},
      {"a code beyond the table is ignored, not wrapped",
       {{{WM_KEYDOWN, 0x100 + 'Q'}}},
       'Q',
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Input keeps held keys from reaching the next case. The first Escape case leaves the
    // left button down, and the next expects that button to be newly pressed, which a held button
    // would not be.
    delete input;
    input = new Input();
    for (const Frame& frame : c.frames) RunFrame(frame);
    EXPECT_EQ(input->keys[c.key] != 0, c.down);
    EXPECT_EQ(KeyTriggered(c.key), c.pressedThisFrame);
  }
  EXPECT_EQ(input->keys[VK_F10], 0);
}

TEST_F(GameWindowTest, ClosingTheWindowQuitsTheGame) {
  ScriptedPostMessage(window->hwnd, WM_CLOSE);
  window->Update();
  EXPECT_EQ(gGameState, 4);
  // The quit message was posted and pumped too; nothing is left.
  MSG left;
  // The null window and the 0, 0 range filter nothing out, so a leftover message of any kind,
  // WM_QUIT included, would be found here.
  EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(GameWindowTest, MouseIsSampledInClientPixels) {
  // A decorated window made at the default place: the client area starts after the frame.
  RECT frame = FrameForStyle(WS_OVERLAPPEDWINDOW);
  // Adding the frame's offsets gives the screen position of the first client pixel, which must
  // sample as 0, 0 however thick the frame is.
  int left = 100 + frame.left, top = 100 + frame.top;
  ScriptedSetCursorPos(left, top);
  input->Update();
  EXPECT_EQ(input->mouseX, 0);
  EXPECT_EQ(input->mouseY, 0);

  ScriptedSetCursorPos(left + 799, top + 599);
  input->Update();
  EXPECT_EQ(input->mouseX, 799);
  EXPECT_EQ(input->mouseY, 599);
  // The sample before was 0, 0, so the movement equals the new position.
  EXPECT_EQ(input->mouseDX, 799);
  EXPECT_EQ(input->mouseDY, 599);

  ScriptedSetCursorPos(left - 5, top + 10);
  input->Update();
  // Positions outside the client area are not clamped: five pixels left of it reads as -5.
  EXPECT_EQ(input->mouseX, -5);
  // Movement is new minus previous, here 10 - 599 = -589.
  EXPECT_EQ(input->mouseDY, 10 - 599);

  // Borderless at (500, 100), as full-screen mode places it.
  SetWindowLongA(window->hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP));
  // A WS_POPUP window has no frame, so its corner is the client origin: 510 - 500 = 10 and 120 -
  // 100 = 20.
  SetWindowPos(window->hwnd, nullptr, 500, 100, 800, 600, SWP_NOZORDER | SWP_SHOWWINDOW);
  ScriptedSetCursorPos(510, 120);
  input->Update();
  EXPECT_EQ(input->mouseX, 10);
  EXPECT_EQ(input->mouseY, 20);
}

// Until the game has a cursor of its own, the window class's animated star shows.
TEST_F(GameWindowTest, ClassCursorShowsBeforeTheGameExists) {
  ScriptedPostMessage(window->hwnd, WM_SETCURSOR);
  window->Update();
  EXPECT_EQ(ScriptedShownCursor(), "Cursors\\star_cursor.ani");
}

TEST(GameWindowCursorTest, CursorFollowsTheGunCharges) {
  NullSystems systems;
  struct Case {
    int charges;
    std::string shown;
  };
  // The order of the rows matters, because a count without a cursor of its own keeps the one
  // already showing: 11 follows 10, and -1 follows 7.
  const Case cases[] = {
      {0, "Cursors\\star_cursor.ani"},           {1, "Cursors\\star_cursor_static1.cur"},
      {4, "Cursors\\star_cursor_static4.cur"},   {10, "Cursors\\star_cursor_static10.cur"},
      {11, "Cursors\\star_cursor_static10.cur"},  // more than ten: unchanged
      {7, "Cursors\\star_cursor_static7.cur"},   {-1, "Cursors\\star_cursor_static7.cur"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charges);
    gGame->gunCharges = c.charges;
    GameWindow::UpdateCursor();
    EXPECT_EQ(ScriptedShownCursor(), c.shown);
  }
  // The window procedure picks the same cursor when the pointer moves over the window.
  gGame->gunCharges = 3;
  // UpdateCursor is not called after the count changes to 3, so the step from cursor 7 to cursor 3
  // has to come from pumping this message.
  ScriptedPostMessage(gGameWindow->hwnd, WM_SETCURSOR);
  gGameWindow->Update();
  EXPECT_EQ(ScriptedShownCursor(), "Cursors\\star_cursor_static3.cur");
}

TEST(GameWindowCursorTest, EveryCursorFileLoads) {
  NullSystems systems;
  // Loading a cursor yields a null handle on failure, so one unreadable file is enough to fail
  // this.
  for (HCURSOR cursor : gGameWindow->cursors) EXPECT_NE(cursor, nullptr);
}

}  // namespace
