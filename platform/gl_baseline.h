// A bare SDL window with an OpenGL context that only clears and swaps: the
// baseline against which the engine's own frame cost is measured.
#pragma once

#include <memory>

class TBareGLWindow {
 public:
  TBareGLWindow();
  ~TBareGLWindow();
  TBareGLWindow(const TBareGLWindow&) = delete;
  TBareGLWindow& operator=(const TBareGLWindow&) = delete;

  // A window of Width x Height with the context attributes the Direct3D stand-in uses.
  bool Open(int Width, int Height);
  // One frame: clear to black, swap; with Finish, wait until the GL has done it.
  void ClearAndSwap(bool Finish);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
