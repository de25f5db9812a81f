// Every test program runs headless unless the caller chose drivers itself.
#include <dlfcn.h>

#include <cstdlib>

namespace {
// The GL driver is unloaded when the last window closes; leaks the driver keeps
// to itself would then be reported from an unknown module, where the sanitizer's
// suppressions of system libraries cannot match them. Keep it mapped instead.
void PinGlDriver() {
  const char* libraries[] = {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0",
                             "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
  for (const char* library : libraries) dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

const bool headless = [] {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  PinGlDriver();
  return true;
}();
}  // namespace
