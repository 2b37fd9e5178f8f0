/*
** x_keys.cpp -- keys to the viewer's window through XTest. A press's
** key-down and key-up, and the Shift its keysym may need, leave in one
** write, so that the server hands them to the viewer together. Xlib and
** XTest are opened when first needed: the test program is not linked with
** them, and XTest's header is not among what the build installs.
*/
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "e2e/viewer.h"
/* after gtest: Xlib's macros (None, Bool) would change its names */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

struct XLIB_S {
  decltype(&XOpenDisplay) open_display;
  decltype(&XCloseDisplay) close_display;
  decltype(&XStringToKeysym) string_to_keysym;
  decltype(&XKeysymToKeycode) keysym_to_keycode;
  decltype(&XkbKeycodeToKeysym) keycode_to_keysym;
  decltype(&XSync) sync;
  int (*fake_key)(Display *d, unsigned int keycode, Bool is_press, unsigned long delay);
};

template <typename F> void take(void *lib, const char *name, F *f) {
  *f = lib ? (F)dlsym(lib, name) : nullptr;
}

/* Null when either library is missing. */
const XLIB_S *xlib(void) {
  static XLIB_S x;
  static int state = 0;  /* 1 taken, -1 not there */
  if (state == 0) {
    void *x11 = dlopen("libX11.so.6", RTLD_NOW), *xtst = dlopen("libXtst.so.6", RTLD_NOW);
    take(x11, "XOpenDisplay", &x.open_display);
    take(x11, "XCloseDisplay", &x.close_display);
    take(x11, "XStringToKeysym", &x.string_to_keysym);
    take(x11, "XKeysymToKeycode", &x.keysym_to_keycode);
    take(x11, "XkbKeycodeToKeysym", &x.keycode_to_keysym);
    take(x11, "XSync", &x.sync);
    take(xtst, "XTestFakeKeyEvent", &x.fake_key);
    state = x.open_display && x.close_display && x.string_to_keysym && x.keysym_to_keycode &&
                    x.keycode_to_keysym && x.sync && x.fake_key
                ? 1 : -1;
  }
  return state > 0 ? &x : nullptr;
}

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
  const XLIB_S *x = xlib();
  ASSERT_NE(x, nullptr) << "libX11.so.6 or libXtst.so.6 is missing";
  std::string name = display.empty() ? test_display() : display;
  if (last_key == keysym && last_display == name)
    while (now_ms() - last_at < 2) usleep(500);
  Display *d = x->open_display(name.c_str());
  ASSERT_NE(d, nullptr) << "no display " << name;
  KeySym sym = x->string_to_keysym(keysym);
  KeyCode code = sym != NoSymbol ? x->keysym_to_keycode(d, sym) : 0;
  if (code == 0) {
    x->close_display(d);
    FAIL() << "no key gives " << keysym;
  }
  /* a keysym of the key's second level is typed with Shift */
  int shift = x->keycode_to_keysym(d, code, 0, 0) != sym && x->keycode_to_keysym(d, code, 0, 1) == sym;
  KeyCode shift_code = x->keysym_to_keycode(d, XK_Shift_L);
  if (shift) x->fake_key(d, shift_code, True, CurrentTime);
  x->fake_key(d, code, True, CurrentTime);
  if (hold_ms > 0) {
    x->sync(d, False);
    usleep((useconds_t)hold_ms * 1000);
  }
  x->fake_key(d, code, False, CurrentTime);
  if (shift) x->fake_key(d, shift_code, False, CurrentTime);
  x->close_display(d);  /* sends what waits and returns once the server has it */
  last_key = keysym;
  last_display = name;
  last_at = now_ms();
}
