// The log: its text table, its line formats once switched on, the fatal entry.
#include <gtest/gtest.h>

#include <regex>

#include "engine/u_error.h"
#include "platform/window.h"
#include "tests/support/temp_dir.h"

namespace {

// Codes outside the table, such as 0x8200000E just past its end, 0x80004005 and 0, fall back to
// the general text.
TEST(ErrorTextTest, TableAndGeneralText) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  // Umlauts are single bytes such as 0xFC. Some literals are split right after one because a hex
  // escape would otherwise swallow following letters like "fe" as more digits.
  const Case cases[] = {
      {0x8007000E, "Nicht genug Speicher."},
      {0x82000001, "Kann Direct3D nicht starten. Auf korrekt installierte DirectX Version pr\xFC" "fen."},
      {0x82000002, "Allgemeiner Programmfehler"},
      {0x82000003, "Keine kompatiblen Devices gefunden."},
      {0x82000004, "Das Programm kann nicht im Fenster unter den aktuellen Desktopeinstellungen laufen."},
      {0x82000005, "Es konnte kein 3D Beschleuniger gefunden werden."},
      {0x82000006, "Das Programm erfordert spezielle Features, die die Grafikkarte nicht unterst\xFCtzt."},
      {0x82000007, "Die Grafikkarte kann nicht im Fenstermodus rendern."},
      {0x82000008, "Die Grafikkarte kann mit den aktuellen Desktopeinstellungen nicht im Fenster rendern."},
      {0x82000009, "Das Programm erfordert spezielle Features, die unter den aktuellen Desktopeinstellungen nicht "
                   "zur Verf\xFCgung stehen."},
      {0x8200000A, "NONZEROREFCOUNT"},
      {0x8200000B, "Bestimmte Dateien konnten nicht gefunden werden. Neuinstallation der Anwendung empfohlen."},
      {0x8200000C, "Das Direct3D Device konnte nicht vergr\xF6\xDF" "ert/verkleinert werden."},
      {0x8200000D, "Es wird der Referenztreiber benutzt, der allerdings nichts rendern kann."},
      {0x8200000E, "Allgemeiner Programmfehler"},
      {0x80004005, "Allgemeiner Programmfehler"},
      {0, "Allgemeiner Programmfehler"},
  };
  for (const Case& c : cases) {
    std::string text;
    // The table keeps the codes unsigned, since values from 0x80000000 up do not fit a signed
    // 32-bit type; the cast restores the type the log takes.
    TProtokoll::ErrorText(static_cast<HRESULT>(c.code), text);
    EXPECT_EQ(text, c.text) << std::hex << c.code;
  }
}

// LogError hands back the code it was given even while the log is off, so a caller can log and
// return in one statement.
TEST(ProtokollTest, InactiveLogWritesNothingAndReturnsTheCode) {
  TProtokoll log;
  EXPECT_FALSE(log.Active);
  EXPECT_EQ(log.Window, nullptr);
  EXPECT_EQ(log.LogError(static_cast<HRESULT>(0x8200000C), kLogFatal), static_cast<HRESULT>(0x8200000C));
  EXPECT_FALSE(log.LogFile.is_open());
}

TEST(ProtokollTest, LineFormatsOnceSwitchedOn) {
  testing_support::TempDir dir;
  {
    // The log lives in an inner block so that its file is closed, with everything written out,
    // before it is read back.
    TProtokoll log;
    ASSERT_TRUE(log.OpenFile(dir.path() / "log.htm"));
    log.Log("plain", kLogPlain);
    log.Log("careful", kLogWarning);
    // An empty text gives a bare line end without a time, the third line below.
    log.Log("", kLogPlain);
    log.LogError(static_cast<HRESULT>(0x82000003), kLogFatal);  // shows the box (on stderr headless)
    EXPECT_FALSE(log.Active);  // without a window the fatal entry switches the log off
    log.Log("dropped", kLogPlain);
  }
  const std::string text = dir.Read("log.htm");
  // regex_match has to cover the whole file, so the pattern also proves that "dropped" was not
  // written. The time is matched as digits because it changes from run to run.
  const std::regex expected(
      "\\d\\d:\\d\\d plain\r\n"
      "\\d\\d:\\d\\d <font color=\"blue\"><b>\\(!\\) careful</b></font>\r\n"
      "\r\n"
      "\\d\\d:\\d\\d <font color=\"red\">ERROR \\(HALT\\): Keine kompatiblen Devices gefunden.</font>\r\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

LRESULT CountCloses(HWND wnd, UINT msg, WPARAM w, LPARAM l);
// A window procedure has no link to the test, so the count is global; the test resets it just
// before the entry it measures.
int g_closes = 0;
// WM_CLOSE is counted and swallowed. Passed on to DefWindowProc it would destroy the window, which
// the test still needs and destroys itself.
LRESULT CountCloses(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_CLOSE) {
    ++g_closes;
    return 0;
  }
  return DefWindowProc(wnd, msg, w, l);
}

TEST(ProtokollTest, FatalEntryClosesTheWindow) {
  WNDCLASS wc;
  wc.lpfnWndProc = &CountCloses;
  wc.lpszClassName = "ProtokollTest";
  RegisterClass(&wc);
  HWND wnd = CreateWindow("ProtokollTest", "log", 0, 0, 0, 50, 50, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  testing_support::TempDir dir;
  TProtokoll log;
  ASSERT_TRUE(log.OpenFile(dir.path() / "log.htm"));
  // With a window set, a fatal entry asks that window to close and leaves the log active, unlike
  // the windowless case above.
  log.SetWindow(wnd);
  g_closes = 0;
  log.Log("halt", kLogFatal);
  // The test runs no message loop of its own, so the close must have been delivered by the time
  // Log returns.
  EXPECT_EQ(g_closes, 1);
  EXPECT_TRUE(log.Active);
  DestroyWindow(wnd);
}

}  // namespace
