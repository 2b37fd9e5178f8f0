/*
** screen_count_shim.cpp -- a preloaded library for the benchmarks: counts
** the pictures a program puts into its X windows (XPutImage and
** XShmPutImage calls into a window it made) and the times they went, written at exit; and tells
** when the first picture that is not blank reached the screen.
**   KAV_SCREEN_LOG    file that gets one line per picture: its time in
**                     seconds since 1970, as `date +%s.%N` tells it
**   KAV_FIRST_SCREEN  file written once, when the X server has drawn the
**                     first picture with a pixel that is not black: that
**                     moment on CLOCK_MONOTONIC, in seconds
*/
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <X11/Xlib.h>

namespace {

enum { MOST = 1 << 20 };
double *times = (double *)calloc(MOST, sizeof(double));
volatile long count = 0;
int first_told = 0;  /* the first screen is written once */
/* The windows the program made: pictures put into pixmaps (the window's
   icon) are not screens. */
enum { WINDOWS = 16 };
Window windows[WINDOWS];
int window_count = 0;

int into_window(Drawable d) {
  for (int i = 0; i < window_count; i++)
    if (windows[i] == d) return -1;
  return 0;
}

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

/* Non-zero when the part of `im` put (w x h from sx, sy) has a pixel that
   is not 0: the window's clearing and the redraws of a black screen are
   not the program's first screen. */
int shows_something(const XImage *im, int sx, int sy, unsigned w, unsigned h) {
  if (!im || !im->data || im->bits_per_pixel % 8 != 0) return 0;
  const int bytes = im->bits_per_pixel / 8;
  for (unsigned y = 0; y < h; y++) {
    const char *row = im->data + (long)(sy + (int)y) * im->bytes_per_line + (long)sx * bytes;
    for (long i = 0; i < (long)w * bytes; i++)
      if (row[i]) return -1;
  }
  return 0;
}

/* After a put that shows something, the first time: the server's reply to
   a round trip comes once it has carried out every request before it, the
   picture included. */
void tell_first_screen(Display *d, const XImage *im, int sx, int sy, unsigned w, unsigned h) {
  const char *path = getenv("KAV_FIRST_SCREEN");
  if (first_told || !path || !shows_something(im, sx, sy, w, h)) return;
  first_told = 1;
  XSync(d, False);
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  char line[64];
  int n = snprintf(line, sizeof line, "%.6f\n", t.tv_sec + t.tv_nsec / 1e9);
  /* whole or not at all: the reader takes the file once it is renamed */
  char part[4096];
  snprintf(part, sizeof part, "%s.part", path);
  int fd = open(part, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  int whole = write(fd, line, (size_t)n) == n;
  close(fd);
  if (whole) rename(part, path);
}

}  // namespace

typedef Window (*CREATE_WINDOW)(Display *, Window, int, int, unsigned, unsigned, unsigned, int,
                                unsigned, Visual *, unsigned long, XSetWindowAttributes *);
typedef Window (*CREATE_SIMPLE_WINDOW)(Display *, Window, int, int, unsigned, unsigned, unsigned,
                                       unsigned long, unsigned long);

extern "C" Window XCreateWindow(Display *d, Window parent, int x, int y, unsigned w, unsigned h,
                                unsigned border, int depth, unsigned cls, Visual *visual,
                                unsigned long mask, XSetWindowAttributes *attrs) {
  static CREATE_WINDOW real = (CREATE_WINDOW)dlsym(RTLD_NEXT, "XCreateWindow");
  Window made = real(d, parent, x, y, w, h, border, depth, cls, visual, mask, attrs);
  if (made && window_count < WINDOWS) windows[window_count++] = made;
  return made;
}

extern "C" Window XCreateSimpleWindow(Display *d, Window parent, int x, int y, unsigned w,
                                      unsigned h, unsigned border, unsigned long border_pixel,
                                      unsigned long background) {
  static CREATE_SIMPLE_WINDOW real = (CREATE_SIMPLE_WINDOW)dlsym(RTLD_NEXT, "XCreateSimpleWindow");
  Window made = real(d, parent, x, y, w, h, border, border_pixel, background);
  if (made && window_count < WINDOWS) windows[window_count++] = made;
  return made;
}

typedef int (*PUT_IMAGE)(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned,
                         unsigned);
typedef int (*SHM_PUT_IMAGE)(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned,
                             unsigned, Bool);

extern "C" int XPutImage(Display *d, Drawable w, GC gc, XImage *im, int sx, int sy, int dx,
                         int dy, unsigned wd, unsigned ht) {
  static PUT_IMAGE real = (PUT_IMAGE)dlsym(RTLD_NEXT, "XPutImage");
  if (!into_window(w)) return real(d, w, gc, im, sx, sy, dx, dy, wd, ht);
  note();
  int r = real(d, w, gc, im, sx, sy, dx, dy, wd, ht);
  tell_first_screen(d, im, sx, sy, wd, ht);
  return r;
}

extern "C" int XShmPutImage(Display *d, Drawable w, GC gc, XImage *im, int sx, int sy, int dx,
                            int dy, unsigned wd, unsigned ht, Bool send_event) {
  static SHM_PUT_IMAGE real = (SHM_PUT_IMAGE)dlsym(RTLD_NEXT, "XShmPutImage");
  if (!into_window(w)) return real(d, w, gc, im, sx, sy, dx, dy, wd, ht, send_event);
  note();
  int r = real(d, w, gc, im, sx, sy, dx, dy, wd, ht, send_event);
  tell_first_screen(d, im, sx, sy, wd, ht);
  return r;
}
