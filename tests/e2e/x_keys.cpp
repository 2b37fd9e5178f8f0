/*
** x_keys.cpp -- keys to the viewer's window through XTest. A press's
** key-down and key-up, and the Shift its keysym may need, leave in one
** write, so that the server hands them to the viewer together.
*/
#include <time.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "e2e/viewer.h"
/* after gtest: Xlib's macros (None, Bool) would change its names */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

int64_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

void viewer_send(const char *keysym, int hold_ms, const std::string &display) {
  /* the server stamps events in milliseconds, and Allegro takes a key-up
     followed by a key-down of the same key with the same stamp for the
     keyboard's repeat: a press of the key sent last leaves 2 ms after it */
  static std::string last_key, last_display;
  static int64_t last_at = 0;
  std::string name = display.empty() ? test_display() : display;
  if (last_key == keysym && last_display == name)
    while (now_ms() - last_at < 2) usleep(500);
  Display *d = XOpenDisplay(name.c_str());
  ASSERT_NE(d, nullptr) << "no display " << name;
  KeySym sym = XStringToKeysym(keysym);
  KeyCode code = sym != NoSymbol ? XKeysymToKeycode(d, sym) : 0;
  if (code == 0) {
    XCloseDisplay(d);
    FAIL() << "no key gives " << keysym;
  }
  /* a keysym of the key's second level is typed with Shift */
  int shift = XkbKeycodeToKeysym(d, code, 0, 0) != sym && XkbKeycodeToKeysym(d, code, 0, 1) == sym;
  KeyCode shift_code = XKeysymToKeycode(d, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(d, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  if (hold_ms > 0) {
    XSync(d, False);
    usleep((useconds_t)hold_ms * 1000);
  }
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(d, shift_code, False, CurrentTime);
  XCloseDisplay(d);  /* sends what waits and returns once the server has it */
  last_key = keysym;
  last_display = name;
  last_at = now_ms();
}
