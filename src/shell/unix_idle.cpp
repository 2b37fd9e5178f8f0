/*
** unix_idle.cpp -- the loop asleep while nothing on screen can change.
** Allegro's background thread wakes a hundred times a second and makes a
** round trip to the X server each time nothing came; the loop's own timer
** wakes Allegro's timer thread 70 times a second. While the loop sleeps,
** the background thread is held between two passes, the timer is off, and
** the loop waits on the X connection itself: a key, the close button or an
** exposure wakes it, and the thread is let go at once to read what came.
*/
#include <signal.h>
#include <stdio.h>
#include <allegro.h>
#include <xalleg.h>
#include "os/os.h"
#include "shell/shell.h"

enum { IDLE_MAX_MS = 2000 };  /* a look round however quiet it stays */

int shell_idle_wait(const volatile int *wake) {
  struct bg_manager *bg = _unix_bg_man;
  if (!bg || !bg->multi_threaded || !_xwin.display) return -1;
  /* Allegro's handlers of the stop signals shut the library down, which
     must not happen while its thread is held: they wait, held back, and
     end the sleep instead */
  OS_STOP_FD_S stops;
  int sfd = os_stop_fd_open(&stops);
  if (sfd < 0) return -1;
  /* returns once the thread is between two passes */
  bg->disable_interrupts();
  XLOCK();
  /* events the connection has already taken in but the thread has not
     handled yet: Xlib's own queue and those the library read from the
     socket while it wrote (a repaint sent through the connection) alike */
  int queued = XEventsQueued(_xwin.display, QueuedAfterReading);
  int fd = ConnectionNumber(_xwin.display);
  XUNLOCK();
  if (queued == 0 && !*wake && !shell_keys_any()) {
    int fds[2] = {fd, sfd}, ready[2];
    int timed = shell_retrace_stop();
    os_wait_readable(fds, 2, IDLE_MAX_MS, NULL, ready);
    if (timed) shell_retrace_start();
  }
  bg->enable_interrupts();
  /* Allegro's handler of these shuts the library down, but aborts instead
     when its thread is in a pass, as it is just after being let go: the
     library is shut down here, from the loop, and the process ends as that
     handler ends it */
  static const int library_stops[] = {SIGINT, SIGTERM, SIGQUIT};
  int sig = os_stop_fd_take(&stops, library_stops, 3);
  if (sig) {
    allegro_exit();
    fprintf(stderr, "Shutting down Allegro due to signal #%d\n", sig);
    os_end_by_signal(sig);
  }
  /* any other signal that came meanwhile is taken here, the library whole again */
  os_stop_fd_close(&stops);
  return 0;
}
