/*
** screen_count_shim.cpp -- a preloaded library for the benchmarks: counts
** the pictures a program puts into its X window (XPutImage and
** XShmPutImage calls) and the times they went, written at exit.
**   KAV_SCREEN_LOG  file that gets one line per picture: its time in
**                   seconds since 1970, as `date +%s.%N` tells it
*/
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {

enum { MOST = 1 << 20 };
double *times = (double *)calloc(MOST, sizeof(double));
volatile long count = 0;

void note(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  long n = __atomic_fetch_add(&count, 1, __ATOMIC_RELAXED);
  if (times && n < MOST) times[n] = t.tv_sec + t.tv_nsec / 1e9;
}

__attribute__((destructor)) void write_log(void) {
  const char *path = getenv("KAV_SCREEN_LOG");
  FILE *f = path ? fopen(path, "w") : NULL;
  if (!f) return;
  long n = count < (long)MOST ? count : (long)MOST;
  for (long i = 0; i < n; i++) fprintf(f, "%.6f\n", times[i]);
  fclose(f);
}

}  // namespace

/* Xlib's and XShm's own types, by what they are underneath: pointers,
   XIDs (unsigned long) and Bool (int). */
typedef int (*PUT_IMAGE)(void *, unsigned long, void *, void *, int, int, int, int, unsigned,
                         unsigned);
typedef int (*SHM_PUT_IMAGE)(void *, unsigned long, void *, void *, int, int, int, int, unsigned,
                             unsigned, int);

extern "C" int XPutImage(void *d, unsigned long w, void *gc, void *im, int sx, int sy, int dx,
                         int dy, unsigned wd, unsigned ht) {
  static PUT_IMAGE real = (PUT_IMAGE)dlsym(RTLD_NEXT, "XPutImage");
  note();
  return real(d, w, gc, im, sx, sy, dx, dy, wd, ht);
}

extern "C" int XShmPutImage(void *d, unsigned long w, void *gc, void *im, int sx, int sy, int dx,
                            int dy, unsigned wd, unsigned ht, int send_event) {
  static SHM_PUT_IMAGE real = (SHM_PUT_IMAGE)dlsym(RTLD_NEXT, "XShmPutImage");
  note();
  return real(d, w, gc, im, sx, sy, dx, dy, wd, ht, send_event);
}
