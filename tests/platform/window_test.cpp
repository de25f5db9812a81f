// The window and message layer, headless: creation, the queue's semantics,
// timers, translated input, close handling, boxes and texts.
#include <gtest/gtest.h>

#include <vector>

#include "platform/files.h"
#include "platform/window.h"

namespace {

// One call of the window procedure, with its arguments as received.
struct TSeen {
  HWND wnd;
  UINT msg;
  WPARAM w;
  LPARAM l;
};
std::vector<TSeen> g_seen;
// Returned for WM_CREATE; -1 makes CreateWindow fail. SetUp resets both answers, so a test may
// change them freely.
LRESULT g_create_answer = 0;
LRESULT g_close_answer = -1;  // -1: pass WM_CLOSE to DefWindowProc

LRESULT RecordingProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  // Cursor and paint messages depend on the surroundings, so they are left out to keep exact
  // comparisons of the sequence stable.
  if (msg != WM_SETCURSOR && msg != WM_PAINT) g_seen.push_back({wnd, msg, w, l});
  if (msg == WM_CREATE) return g_create_answer;
  if (msg == WM_CLOSE && g_close_answer != -1) return g_close_answer;
  return DefWindowProc(wnd, msg, w, l);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The class registration outlives a single test, while the fixture is built anew for each one.
    // The static flag keeps the second SetUp from registering the same name again.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = &RecordingProc;
      wc.lpszClassName = "WindowTest";
      registered = RegisterClass(&wc) != 0;
      ASSERT_TRUE(registered);
    }
    g_seen.clear();
    g_create_answer = 0;
    g_close_answer = -1;
    wnd_ = CreateWindow("WindowTest", "caption", WS_VISIBLE | WS_CAPTION, 30, 40, 200, 100, nullptr, 0, nullptr,
                        nullptr);
    ASSERT_NE(wnd_, nullptr);
    // Creation messages are dispatched and then forgotten, so a test body starts with an empty
    // queue and an empty record.
    Drain();
    g_seen.clear();
  }
  void TearDown() override {
    // Some tests destroy the window themselves, so the handle is checked first.
    if (IsWindow(wnd_)) DestroyWindow(wnd_);
  }
  // Dispatches what waits now.
  void Drain() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Stops at WM_QUIT, which has no window to be dispatched to; anything behind it stays
      // queued.
      if (m.message == WM_QUIT) break;
      DispatchMessage(&m);
    }
  }
  std::vector<UINT> SeenMessages() {
    std::vector<UINT> out;
    for (const auto& s : g_seen) out.push_back(s.msg);
    return out;
  }
  HWND wnd_ = nullptr;
};

TEST_F(WindowTest, CreationSendsCreateBeforeReturningAndKeepsTheRectangles) {
  g_seen.clear();
  HWND w = CreateWindow("WindowTest", "second", WS_CAPTION, 5, 6, 70, 80, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].msg, WM_GETMINMAXINFO);  // as on Windows, the size limits are asked first
  EXPECT_EQ(g_seen[1].msg, WM_CREATE);
  EXPECT_EQ(g_seen[1].wnd, w);
  RECT r;
  GetWindowRect(w, &r);
  // Right and bottom are position plus size: 5 + 70 = 75 and 6 + 80 = 86.
  EXPECT_EQ(r, (RECT{5, 6, 75, 86}));
  GetClientRect(w, &r);
  // The client area has the full 70 by 80 although the style asks for a caption, so the frame
  // takes nothing from the size.
  EXPECT_EQ(r, (RECT{0, 0, 70, 80}));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)), WS_CAPTION);
  SetWindowLong(w, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
  SetWindowPos(w, HWND_NOTOPMOST, 10, 20, 300, 200, SWP_SHOWWINDOW);
  GetWindowRect(w, &r);
  EXPECT_EQ(r, (RECT{10, 20, 310, 220}));
  DestroyWindow(w);
  EXPECT_FALSE(IsWindow(w));

  g_create_answer = -1;  // a refused creation gives no window
  EXPECT_EQ(CreateWindow("WindowTest", "refused", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateWindow("NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr), nullptr);
}

TEST_F(WindowTest, SendCallsAtOncePostQueuesInOrderQuitComesLast) {
  EXPECT_EQ(SendMessage(wnd_, WM_USER, 1, 2), 0);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].w, 1u);
  g_seen.clear();

  PostMessage(wnd_, WM_USER + 1, 0, 0);
  // Posted between two ordinary messages on purpose: the quit is held back until the queue is
  // empty, so WM_USER + 2 must still arrive before it.
  PostQuitMessage(3);
  PostMessage(wnd_, WM_USER + 2, 0, 0);
  EXPECT_TRUE(g_seen.empty());
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);  // still there
  std::vector<UINT> got;
  // GetMessage returns 0 for WM_QUIT but still fills m, which is why m can be examined after the
  // loop.
  while (GetMessage(&m, nullptr, 0, 0)) {
    got.push_back(m.message);
    DispatchMessage(&m);
  }
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  ASSERT_GE(got.size(), 2u);
  // Counted from the end, because other messages may come before the two posted ones.
  EXPECT_EQ(got[got.size() - 2], WM_USER + 1u);
  EXPECT_EQ(got.back(), WM_USER + 2u);
  // Other messages may still wait here, but the quit must have been used up by the loop.
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) && m.message == WM_QUIT);
}

int g_ticks = 0;
// Ticks count only for timer 1, so another timer's id cannot end the loop that waits for three.
void CountTick(HWND, UINT msg, UINT_PTR id, DWORD) {
  if (msg == WM_TIMER && id == 1) ++g_ticks;
}

TEST_F(WindowTest, TimersCallBackThroughTheLoopAndStopWhenKilled) {
  g_ticks = 0;
  ASSERT_EQ(SetTimer(wnd_, 1, 15, &CountTick), 1u);
  MSG m;
  while (g_ticks < 3 && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
  EXPECT_EQ(g_ticks, 3);
  EXPECT_TRUE(KillTimer(wnd_, 1));
  EXPECT_FALSE(KillTimer(wnd_, 1));
  // 60 ms cover four periods of 15 ms, enough for a surviving timer to show itself.
  const uint32_t until = GetTickCount() + 60;  // the killed timer no longer ticks
  while (GetTickCount() < until) {
    MsgWaitForMessages(10);
    Drain();
  }
  EXPECT_EQ(g_ticks, 3);

  // Without a callback the window procedure gets WM_TIMER; a due timer never queues twice.
  SetTimer(wnd_, 2, 10, nullptr);
  // Waits up to a second for the first tick but does not take it from the queue, so it is still
  // pending during the sleep.
  ASSERT_TRUE(MsgWaitForMessages(1000));
  SleepMs(40);  // several periods pass while the first WM_TIMER waits
  int queued = 0;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message == WM_TIMER) {
      ++queued;
      DispatchMessage(&m);
    }
  // Four periods passed, but only the message that waited and at most one that fell due on taking it come.
  EXPECT_GE(queued, 1);
  EXPECT_LE(queued, 2);
  // The ticks of timer 1 went to CountTick and not to the window procedure, so the record holds
  // just those of timer 2.
  EXPECT_EQ(SeenMessages(), std::vector<UINT>(static_cast<size_t>(queued), WM_TIMER));
  DestroyWindow(wnd_);  // kills the window's timers
  EXPECT_FALSE(KillTimer(wnd_, 2));
}

TEST_F(WindowTest, InjectedInputArrivesAsMessagesInLogicalPixels) {
  // The window is 200 by 100, so x is doubled and y halved: 100, 40 arrives as 200, 20.
  SetWindowLogicalSize(wnd_, 400, 50);  // the back buffer is twice as wide, half as high
  InjectMouseMove(wnd_, 100, 40);
  InjectMouseButton(wnd_, 100, 40, 0, true);
  InjectMouseButton(wnd_, 150, 60, 1, true);
  InjectMouseButton(wnd_, 500, -7, 0, false);  // outside: clamped into the window
  InjectKey(wnd_, VK_F1 + 4, true);
  InjectKey(wnd_, 'I', false);
  Drain();
  ASSERT_EQ(SeenMessages(), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONUP,
                                               WM_KEYDOWN, WM_KEYUP}));
  EXPECT_EQ(LOWORD(g_seen[1].l), 200);
  EXPECT_EQ(HIWORD(g_seen[1].l), 20);
  EXPECT_EQ(g_seen[1].w & MK_LBUTTON, MK_LBUTTON);
  // The left button is still down when the right one is pressed, so both flags are set.
  EXPECT_EQ(g_seen[2].w & (MK_LBUTTON | MK_RBUTTON), MK_LBUTTON | MK_RBUTTON);
  // 500 lies beyond the right edge and becomes the last logical column, 400 - 1 = 399; -7 becomes
  // row 0.
  EXPECT_EQ(LOWORD(g_seen[3].l), 399);
  EXPECT_EQ(HIWORD(g_seen[3].l), 0);
  // The flags describe the state after the event, so a release no longer carries its own button.
  EXPECT_EQ(g_seen[3].w & MK_LBUTTON, 0u);
  EXPECT_EQ(g_seen[4].w, static_cast<WPARAM>(VK_F1 + 4));
  EXPECT_EQ(g_seen[5].w, static_cast<WPARAM>('I'));
  // Releases the right button too, so that no button stays held after this test.
  InjectMouseButton(wnd_, 150, 60, 1, false);
  Drain();
}

TEST_F(WindowTest, CloseRequestGoesToTheProcedureWhichMayRefuse) {
  // Any answer other than -1 keeps WM_CLOSE away from DefWindowProc, and with it the destruction.
  g_close_answer = 0;
  InjectCloseRequest(wnd_);
  Drain();
  EXPECT_EQ(SeenMessages(), std::vector<UINT>{WM_CLOSE});
  EXPECT_TRUE(IsWindow(wnd_));
  g_close_answer = -1;  // the default procedure destroys the window
  g_seen.clear();
  InjectCloseRequest(wnd_);
  Drain();
  EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(IsWindow(wnd_));
  EXPECT_EQ(SendMessage(wnd_, WM_USER, 0, 0), 0);  // a dead handle is harmless
  EXPECT_FALSE(PostMessage(wnd_, WM_USER, 0, 0));
}

TEST(WindowTextTest, MessageBoxWithoutDisplayGoesToStandardError) {
  // The rest relies on running headless; with a display the boxes would wait for a user.
  ASSERT_FALSE(PlatformHasDisplay());
  testing::internal::CaptureStderr();
  // The literal is split because b is a hexadecimal digit and would otherwise join the escape. The
  // single byte FC must come out as the UTF-8 pair C3 BC.
  EXPECT_EQ(MessageBox(nullptr, "Fenster \xFC" "ber", "Titel", MB_ICONERROR | MB_OK), IDOK);
  EXPECT_EQ(MessageBox(nullptr, "frage", "Titel", MB_YESNO), IDYES);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Titel] Fenster \xC3\xBC" "ber"), std::string::npos) << err;
  EXPECT_NE(err.find("frage"), std::string::npos);
}

TEST(WindowTextTest, Cp1252ToUtf8) {
  EXPECT_EQ(Cp1252ToUtf8("A\xC4\xD6\xDC\xDF"), "A\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F");
  // Byte 80 is the euro sign in code page 1252, U+20AC, which takes three bytes in UTF-8.
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(Cp1252ToUtf8(""), "");
}

// The counter belongs to the process and starts at 0 here, so the calls are balanced to leave it
// at 0 again.
TEST(WindowCursorTest, ShowCursorCounts) {
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
}

}  // namespace
