/* Preloaded into the game program by the start-up benchmark: the first buffer
   swap (the first frame shown) writes the monotonic clock in nanoseconds to
   the file named by RP_FIRST_FRAME_FILE, then every swap goes on as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void NoteFirstFrame(void) {
  const char* target = getenv("RP_FIRST_FRAME_FILE");
  if (!target) return;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.tmp", target);
  FILE* out = fopen(temp, "w");
  if (!out) return;
  fprintf(out, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
  fclose(out);
  rename(temp, target);
}

void SDL_GL_SwapWindow(void* window) {
  static void (*real)(void*) = NULL;
  static int noted = 0;
  if (!real) *(void**)(&real) = dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  if (!noted) {
    noted = 1;
    NoteFirstFrame();
  }
  if (real) real(window);
}
