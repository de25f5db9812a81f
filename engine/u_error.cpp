/*
 * Writes log lines to the file opened by OpenFile and turns result codes into German texts.
 * LogError looks up the text and hands it to Log, which writes and flushes the line and, for a
 * fatal entry, goes on to FatalError. Active gates Log: while it is false, a fatal entry brings up
 * no box either.
 */
#include "engine/u_error.h"

#include <ctime>

#include "platform/window.h"

const char* const kFatalErrorCaption = "Fataler Fehler";
const char* const kFatalErrorText =
    "Es ist ein schwerwiegender Fehler aufgetreten, weshalb die Anwendung nun beendet werden muss.\r\n\r\n"
    "Die Protokolldatei sollte weitere Informationen liefern.";

namespace {

// Pairs a result code with its text. Literals in the table are split after an escape such as \xFC
// when the next letter is a hex digit, since the escape would otherwise swallow that letter.
struct TCodeText {
  uint32_t Code;
  const char* Text;
};

// CP1252 texts.
constexpr TCodeText kTexts[] = {
    {0x8007000Eu, "Nicht genug Speicher."},
    {0x82000001u, "Kann Direct3D nicht starten. Auf korrekt installierte DirectX Version pr\xFC" "fen."},
    {0x82000003u, "Keine kompatiblen Devices gefunden."},
    {0x82000004u, "Das Programm kann nicht im Fenster unter den aktuellen Desktopeinstellungen laufen."},
    {0x82000005u, "Es konnte kein 3D Beschleuniger gefunden werden."},
    {0x82000006u, "Das Programm erfordert spezielle Features, die die Grafikkarte nicht unterst\xFCtzt."},
    {0x82000007u, "Die Grafikkarte kann nicht im Fenstermodus rendern."},
    {0x82000008u, "Die Grafikkarte kann mit den aktuellen Desktopeinstellungen nicht im Fenster rendern."},
    {0x82000009u,
     "Das Programm erfordert spezielle Features, die unter den aktuellen Desktopeinstellungen nicht zur "
     "Verf\xFCgung stehen."},
    {0x8200000Au, "NONZEROREFCOUNT"},
    {0x8200000Bu, "Bestimmte Dateien konnten nicht gefunden werden. Neuinstallation der Anwendung empfohlen."},
    {0x8200000Cu, "Das Direct3D Device konnte nicht vergr\xF6\xDF" "ert/verkleinert werden."},
    {0x8200000Du, "Es wird der Referenztreiber benutzt, der allerdings nichts rendern kann."},
};

std::string ShortTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

}  // namespace

TProtokoll::TProtokoll() = default;

void TProtokoll::Deactivate() { Active = false; }

void TProtokoll::SetWindow(HWND Wnd) { Window = Wnd; }

void TProtokoll::Log(const std::string& Msg, uint8_t Kind) {
  if (!Active) return;
  // An empty message gets no time stamp, so an empty plain entry is a blank line.
  if (!Msg.empty()) LogFile << ShortTime() << ' ';
  switch (Kind) {
    case kLogFatal: LogFile << "<font color=\"red\">ERROR (HALT): " << Msg << "</font>"; break;
    case kLogWarning: LogFile << "<font color=\"blue\"><b>(!) " << Msg << "</b></font>"; break;
    default: LogFile << Msg; break;
  }
  LogFile << "\r\n";
  LogFile.flush();
  // A log that cannot be written must not end the program it reports on.
  LogFile.clear();
  // Comes after the flush, so the entry is handed to the file before the box waits for the user.
  if (Kind == kLogFatal) FatalError();
}

HRESULT TProtokoll::LogError(HRESULT Code, uint8_t Kind) {
  std::string text;
  ErrorText(Code, text);
  Log(text, Kind);
  return Code;
}

void TProtokoll::FatalError() {
  MessageBox(nullptr, kFatalErrorText, kFatalErrorCaption, MB_ICONERROR | MB_OK);
  // SendMessage returns only once the window has handled WM_CLOSE. Without a window the log is
  // switched off and later entries are dropped.
  if (Window) SendMessage(Window, WM_CLOSE, 0, 0);
  else Deactivate();
}

void TProtokoll::ErrorText(HRESULT Code, std::string& Text) {
  // Codes are compared as unsigned because HRESULT is signed: 0x8007000E arrives as a negative
  // number.
  for (const auto& t : kTexts)
    if (static_cast<uint32_t>(Code) == t.Code) {
      Text = t.Text;
      return;
    }
  // Reached by each code outside the table, success codes included.
  Text = "Allgemeiner Programmfehler";
}

bool TProtokoll::OpenFile(const std::filesystem::path& HostFile) {
  // Binary mode keeps the written CR LF as it is; append mode keeps earlier entries.
  LogFile.open(HostFile, std::ios::binary | std::ios::app);
  Active = LogFile.is_open();
  return Active;
}
