// The framework's log: time-stamped lines with HTML colour tags in a text
// file, a fatal-error box for fatal entries, and German texts for the
// framework's result codes. It stays off unless a file is opened for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/d3d8types.h"
#include "platform/windef.h"

constexpr uint8_t kLogFatal = 0;
constexpr uint8_t kLogPlain = 1;
constexpr uint8_t kLogWarning = 2;

class TProtokoll {
 public:
  TProtokoll();  // Window 0, not Active
  void Deactivate();
  void SetWindow(HWND Wnd);
  // Nothing while not Active; else one line of the entry's kind, and for a fatal entry FatalError.
  void Log(const std::string& Msg, uint8_t Kind);
  HRESULT LogError(HRESULT Code, uint8_t Kind);  // logs ErrorText(Code); returns Code
  // The fatal box, then a close message to Window when set, else Deactivate.
  void FatalError();
  static void ErrorText(HRESULT Code, std::string& Text);

  // Opens (appends to) a log file on the host and switches the log on. The
  // program never does this; it is the way to switch the log on for a check.
  bool OpenFile(const std::filesystem::path& HostFile);

  std::ofstream LogFile;
  HWND Window = nullptr;
  bool Active = false;
};

// The box's texts, as the program shows them.
extern const char* const kFatalErrorCaption;
extern const char* const kFatalErrorText;
