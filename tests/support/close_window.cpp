/*
** close_window.cpp -- presses the close button of every top-level window
** on $DISPLAY that takes WM_DELETE_WINDOW, as a window manager would: one
** ClientMessage each. Status 0 when one was sent, 1 otherwise.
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

int main(void) {
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "close_window: no display\n");
    return 1;
  }
  Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Window root = DefaultRootWindow(d), parent, *children = NULL;
  unsigned count = 0;
  int sent = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; i++) {
      if (!takes_delete(d, children[i], del)) continue;
      XEvent e = {};
      e.xclient.type = ClientMessage;
      e.xclient.window = children[i];
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = (long)del;
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, children[i], False, NoEventMask, &e);
      sent++;
    }
    if (children) XFree(children);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return sent > 0 ? 0 : 1;
}
