// The window seam on the scripted backend: what the platform does at once, the queue, frame
// metrics, cursor files and the font registry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Backends.h"
#include "platform/win32/CursorFile.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/scripted/ScriptedWindow.h"

namespace {

// Messages in the order the procedure got them, from any window of the class. Tests clear it
// between operations so that each expectation covers one call alone.
std::vector<UINT> gSeen;

// Records before handing on, so a message that the default handling sends in turn is listed after
// the one that caused it: WM_CLOSE, then WM_DESTROY.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back(message);
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(DWORD style) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.lpszClassName = "Recording";
  RegisterClassExA(&windowClass);
  return CreateWindowExA(0, "Recording", "Recording", style, CW_USEDEFAULT, CW_USEDEFAULT, 816, 639,
                         GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
}

class Win32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    UseNullBackends();
    // The list is global and outlives a test, so leftovers from the one before would break the
    // exact comparisons.
    gSeen.clear();
  }
};

// Creation, showing, style and position changes call the procedure at once, on this thread,
// before the call returns.
TEST_F(Win32Test, ProcedureIsCalledAtOnceForWindowOperations) {
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(gSeen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));

  gSeen.clear();
  ShowWindow(window, SW_SHOWDEFAULT);
  EXPECT_EQ(gSeen, std::vector<UINT>{WM_SHOWWINDOW});

  gSeen.clear();
  // The call returns the style it replaces, here the one given to MakeWindow.
  EXPECT_EQ(SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP)),
            static_cast<LONG>(WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(gSeen, std::vector<UINT>{WM_STYLECHANGED});

  gSeen.clear();
  SetWindowPos(window, nullptr, 500, 100, 800, 600, SWP_NOZORDER | SWP_SHOWWINDOW);
  EXPECT_EQ(gSeen, std::vector<UINT>{WM_WINDOWPOSCHANGED});  // already shown
  MSG none;
  // The operations above went straight to the procedure and left nothing in the queue.
  EXPECT_FALSE(PeekMessageA(&none, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, CloseRequestDestroysTheWindowAndLaterMessagesAreDropped) {
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW);
  gSeen.clear();
  ScriptedPostMessage(window, WM_CLOSE);
  ScriptedPostMessage(window, WM_KEYDOWN, 'A');
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  // Both messages were queued before the first was dispatched. The default handling of WM_CLOSE
  // destroys the window, so WM_KEYDOWN, though posted while the window lived, never reaches the
  // procedure.
  EXPECT_EQ(gSeen, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(ShowWindow(window, SW_SHOWDEFAULT));
}

TEST_F(Win32Test, PeekTakesMessagesInOrderAndHonoursItsFilter) {
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW);
  ScriptedPostMessage(window, WM_KEYDOWN, 'A');
  ScriptedPostMessage(window, WM_LBUTTONDOWN);
  PostQuitMessage(0);
  MSG message;
  // Equal bounds let one message kind through, so this peek passes over the WM_KEYDOWN queued
  // earlier and leaves it in place.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(message.message, WM_LBUTTONDOWN);
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, 0));  // left in the queue
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_KEYDOWN);
  EXPECT_EQ(message.wParam, WPARAM('A'));
  // WM_QUIT comes from PostQuitMessage and belongs to the thread, not to a window: its handle is
  // null and dispatching it finds no procedure to call.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.hwnd, nullptr);
  EXPECT_EQ(DispatchMessageA(&message), 0);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, AdjustedRectangleHoldsAn800By600ClientArea) {
  for (DWORD style : {WS_OVERLAPPEDWINDOW, WS_POPUP}) {
    RECT rect = {0, 0, 800, 600};
    AdjustWindowRect(&rect, style, FALSE);
    RECT frame = FrameForStyle(style);
    // The adjusted rectangle has grown by the frame on each side, so taking the frame's
    // thicknesses off again must leave the client size asked for.
    EXPECT_EQ(rect.right - rect.left - frame.left - frame.right, 800);
    EXPECT_EQ(rect.bottom - rect.top - frame.top - frame.bottom, 600);
  }
  RECT popup = {0, 0, 800, 600};
  AdjustWindowRect(&popup, WS_POPUP, FALSE);
  EXPECT_EQ(popup.left, 0);
  EXPECT_EQ(popup.bottom, 600);
  RECT overlapped = {0, 0, 800, 600};
  AdjustWindowRect(&overlapped, WS_OVERLAPPEDWINDOW, FALSE);
  // The caption lies above the client area, whose corner stays at (0, 0), so the top edge becomes
  // negative.
  EXPECT_LT(overlapped.top, 0);
}

class Win32FilesTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    // The process id keeps test processes running at the same time out of each other's folder,
    // which TearDown deletes whole.
    dir = std::filesystem::temp_directory_path() / ("tessivane-win32-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a caller gets the path.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
  std::filesystem::path dir;
};

TEST_F(Win32FilesTest, MissingOrBrokenCursorGivesNullAndTheDefaultArrow) {
  EXPECT_EQ(LoadCursorFromFileA((dir / "absent.cur").string().c_str()), nullptr);
  EXPECT_EQ(LoadCursorFromFileA(Write("broken.ani", "RIFF\x10\0\0\0ACONjunk").c_str()), nullptr);
  SetCursor(nullptr);
  EXPECT_EQ(ScriptedShownCursor(), "");
}

TEST_F(Win32FilesTest, FontRegistryKeepsTheLastReadableFile) {
  EXPECT_EQ(LastRegisteredFontFile(), nullptr);
  std::string font = Write("face.ttf", "not really a font");
  // The same file named with a Windows separator. The registry has to hand back the native path,
  // which the last line compares with what Write returned.
  std::string windowsPath = dir.string() + "\\face.ttf";
  EXPECT_EQ(AddFontResourceA(windowsPath.c_str()), 1);
  // The result is the number of fonts added. A failed call gives 0 and must leave the earlier file
  // registered.
  EXPECT_EQ(AddFontResourceA((dir.string() + "\\absent.ttf").c_str()), 0);
  ASSERT_NE(LastRegisteredFontFile(), nullptr);
  EXPECT_EQ(std::string(LastRegisteredFontFile()), font);
}

TEST_F(Win32Test, ClockWrapsAt32Bits) {
  // With a step of 0, reading the clock does not move it, so the exact values below hold.
  ScriptedSetReadStep(0);
  ScriptedSetTime(0xFFFFFFFFu);
  EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu);
  ScriptedAdvanceTime(2);
  // 0xFFFFFFFF + 2 is 2^32 + 1, which leaves 1 in 32 bits.
  EXPECT_EQ(timeGetTime(), 1u);
  // Sleeping moves the scripted clock on by the time asked for: 1 + 100 = 101.
  Sleep(100);
  EXPECT_EQ(timeGetTime(), 101u);
  EXPECT_EQ(TwEventWin(nullptr, WM_KEYDOWN, 'A', 0), 0);
}

}  // namespace
