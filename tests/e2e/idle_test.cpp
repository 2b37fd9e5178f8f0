/*
** The idle viewer and a key its connection has already read. Where Allegro
** sends its pictures through the X connection (a remote display: no shared
** memory), its thread writes a whole window's pixels when the window is
** exposed, and XCB reads whatever the server sends meanwhile: a key that
** comes then waits in XCB's queue, not in Xlib's nor in the socket. The
** relay puts the key there as the loop is about to decide whether to sleep.
*/
#include <unistd.h>
#include <gtest/gtest.h>
#include "e2e/shot.h"
#include "e2e/viewer.h"
#include "e2e/x_relay.h"
#include "support/headless.h"
#include "support/process.h"
/* after gtest: Xlib's macros (None, Bool) would change its names */
#include <X11/Xlib.h>

namespace {

/* An exposure of `w` and every window shown under it, as when a window
   over them goes away. */
void expose_tree(Display *d, Window w) {
  Window root, parent, *children = NULL;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; i++) {
    XWindowAttributes at;
    if (!XGetWindowAttributes(d, children[i], &at) || at.c_class != InputOutput ||
        at.map_state != IsViewable)
      continue;
    XClearArea(d, children[i], 0, 0, 0, 0, True);
    expose_tree(d, children[i]);
  }
  if (children) XFree(children);
}

/* The windows of the test's X server exposed: the viewer's thread repaints
   its window whole. */
void expose_windows(void) {
  Display *d = XOpenDisplay(test_display());
  ASSERT_NE(d, nullptr);
  expose_tree(d, DefaultRootWindow(d));
  XCloseDisplay(d);
}

/* Non-zero while the viewer is in its idle wait, which holds a descriptor
   of the stop signals from its start to its end: past that point its loop
   has nothing left to do before it looks for news. */
int in_idle_wait(pid_t viewer) {
  std::string fds = "/proc/" + std::to_string(viewer) + "/fd/";
  for (const std::string &name : dir_names(fds)) {
    char link[64];
    ssize_t n = readlink((fds + name).c_str(), link, sizeof link - 1);
    if (n > 0 && std::string(link, (size_t)n) == "anon_inode:[signalfd]") return -1;
  }
  return 0;
}

/* The key sent as the loop of the viewer `v`, behind `relay`, falls
   asleep, read by its connection before the loop looks for news. */
void key_read_as_it_falls_asleep(X_RELAY_S *relay, const VIEWER_S &v) {
  ASSERT_EQ(viewer_wait_window(), 0);
  int from = status_frame(window_status());
  ASSERT_EQ(viewer_wait_asleep(v.pid), 0) << "the loop never fell asleep";
  /* the exposure wakes the loop; the thread's repaint stops part-way,
     holding the thread in its pass, until the loop waits for the thread
     to be done before it decides whether to sleep */
  x_relay_hold_next_picture(relay);
  expose_windows();
  ASSERT_TRUE(wait_until([&] { return relay->holding && in_idle_wait(v.pid); }, 30000))
      << "the repaint never came, or the loop never came to its idle wait";
  /* the key comes while the thread writes its repaint, which reads it */
  viewer_send("Next");
  ASSERT_TRUE(wait_until([&] { return relay->key_read != 0; }, 30000))
      << "the viewer never read the key";
  /* it acts now, or the loop sleeps with it unseen: then nothing more from
     the server reaches the viewer, so that the sleep's end (its look round
     every two seconds) cannot bring it either, and it never acts */
  EXPECT_TRUE(wait_until([&] {
    int asleep = viewer_asleep(v.pid);  /* looked at before the window */
    int now = status_frame(window_status());
    if (now >= 0 && now != from) return true;
    if (asleep) x_relay_hold_server(relay);
    return false;
  }, 30000)) << "the loop slept with a key read and never took it";
}

TEST(Idle, AKeyAlreadyReadAsTheLoopFallsAsleepActsBeforeItSleeps) {
  X_RELAY_S relay;
  ASSERT_EQ(x_relay_start(&relay, test_display()), 0);
  VIEWER_S v;
  VIEWER_HOW_S how;
  how.display = relay.display;
  int started = viewer_start_how(&v, how, {scratch_sample()}) == 0;
  EXPECT_TRUE(started) << "the viewer did not start";
  if (started) key_read_as_it_falls_asleep(&relay, v);
  x_relay_end(&relay);  /* the viewer loses its display and ends */
  if (started) viewer_wait(&v, nullptr);
}

}  // namespace
