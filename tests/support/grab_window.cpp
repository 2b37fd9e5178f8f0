/*
** grab_window.cpp -- what the viewer's window shows now: the first
** top-level window on $DISPLAY that takes WM_DELETE_WINDOW, as a binary
** PPM on standard output. Status 0 when one was grabbed, 1 otherwise.
*/
#include <stdio.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

static int takes_delete(Display *d, Window w, Atom del) {
  Atom *protocols = NULL;
  int n = 0, found = 0;
  if (!XGetWMProtocols(d, w, &protocols, &n)) return 0;
  for (int i = 0; i < n; i++) found |= protocols[i] == del;
  XFree(protocols);
  return found;
}

/* One colour component of a pixel under the visual's mask, as 8 bits. */
static int component(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    shift++;
  }
  return (int)(((pixel >> shift) & mask) * 255 / mask);
}

static int write_ppm(XImage *img) {
  printf("P6\n%d %d\n255\n", img->width, img->height);
  for (int y = 0; y < img->height; y++)
    for (int x = 0; x < img->width; x++) {
      unsigned long p = XGetPixel(img, x, y);
      putchar(component(p, img->red_mask));
      putchar(component(p, img->green_mask));
      putchar(component(p, img->blue_mask));
    }
  return fflush(stdout) == 0 ? 0 : 1;
}

int main(void) {
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "grab_window: no display\n");
    return 1;
  }
  Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Window root = DefaultRootWindow(d), parent, *children = NULL;
  unsigned count = 0;
  int status = 1;
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && status != 0; i++) {
      XWindowAttributes at;
      if (!takes_delete(d, children[i], del) || !XGetWindowAttributes(d, children[i], &at) ||
          at.map_state != IsViewable)
        continue;
      XImage *img = XGetImage(d, children[i], 0, 0, (unsigned)at.width, (unsigned)at.height,
                              AllPlanes, ZPixmap);
      if (!img) continue;
      status = write_ppm(img);
      XDestroyImage(img);
    }
    if (children) XFree(children);
  }
  XCloseDisplay(d);
  return status;
}
