/*
 * Opens a bare OpenGL window and draws empty frames in it; Open must succeed before ClearAndSwap
 * is called, and the destructor releases whatever was opened.
 */
#include "platform/gl_baseline.h"

#include <SDL2/SDL.h>

#include <GL/gl.h>

#include "platform/d3d8_gl_internal.h"

struct TBareGLWindow::TState {
  SDL_Window* Window = nullptr;
  SDL_GLContext Context = nullptr;
  bool VideoOpen = false;
};

TBareGLWindow::TBareGLWindow() : state_(std::make_unique<TState>()) {}

// Frees in reverse order of creation and skips what Open did not reach.
TBareGLWindow::~TBareGLWindow() {
  if (state_->Context) SDL_GL_DeleteContext(state_->Context);
  if (state_->Window) SDL_DestroyWindow(state_->Window);
  if (state_->VideoOpen) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool TBareGLWindow::Open(int Width, int Height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  state_->VideoOpen = true;
  // SDL applies these attributes when it creates the window and context, so they come first.
  SetContextAttributes();
  state_->Window = SDL_CreateWindow("baseline", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, Width, Height,
                                    SDL_WINDOW_OPENGL);
  if (!state_->Window) return false;
  state_->Context = SDL_GL_CreateContext(state_->Window);
  if (!state_->Context) return false;
  // Without this, waiting for the display's refresh could hide the frame cost.
  SDL_GL_SetSwapInterval(0);
  return true;
}

void TBareGLWindow::ClearAndSwap(bool Finish) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(state_->Window);
  if (Finish) glFinish();
}
