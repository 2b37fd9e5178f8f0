/*
** x_window.cpp -- the viewer's window as a window manager and a screen
** reader see it: the top-level windows on $DISPLAY that take
** WM_DELETE_WINDOW.
**   x_window close   presses their close button: one ClientMessage each
**   x_window grab    the first one shown, as a binary PPM on standard output
** Status 0 when one was closed or grabbed, 1 otherwise.
*/
#include <stdio.h>
#include <string.h>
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

static int close_window(Display *d, Window w, Atom del) {
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)del;
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  return 0;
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

static int grab_window(Display *d, Window w) {
  XWindowAttributes at;
  if (!XGetWindowAttributes(d, w, &at) || at.map_state != IsViewable) return 1;
  XImage *img = XGetImage(d, w, 0, 0, (unsigned)at.width, (unsigned)at.height, AllPlanes, ZPixmap);
  if (!img) return 1;
  printf("P6\n%d %d\n255\n", img->width, img->height);
  for (int y = 0; y < img->height; y++)
    for (int x = 0; x < img->width; x++) {
      unsigned long p = XGetPixel(img, x, y);
      putchar(component(p, img->red_mask));
      putchar(component(p, img->green_mask));
      putchar(component(p, img->blue_mask));
    }
  XDestroyImage(img);
  return fflush(stdout) == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
  int grab = argc == 2 && strcmp(argv[1], "grab") == 0;
  if (!grab && !(argc == 2 && strcmp(argv[1], "close") == 0)) {
    fprintf(stderr, "usage: x_window close | grab\n");
    return 1;
  }
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "x_window: no display\n");
    return 1;
  }
  Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Window root = DefaultRootWindow(d), parent, *children = NULL;
  unsigned count = 0;
  int done = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !(grab && done); i++) {
      if (!takes_delete(d, children[i], del)) continue;
      done += (grab ? grab_window(d, children[i]) : close_window(d, children[i], del)) == 0;
    }
    if (children) XFree(children);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return done > 0 ? 0 : 1;
}
