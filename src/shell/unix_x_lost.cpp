/*
** unix_x_lost.cpp -- the X connection lost. Xlib's own handler says so on
** standard error and calls exit() on whichever thread found it, so that
** the exit handlers free the library while the loop still draws with it.
** This one says what Xlib says, in its words, and the os layer ends the
** process at once.
*/
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <allegro.h>
#include <xalleg.h>
#include "os/os.h"
#include "shell/shell.h"

static int connection_lost(Display *d) {
  int cause = errno;
  /* a connection closed at the far end ends the last read with EAGAIN
     and nothing to read */
  int killed = cause == EPIPE ||
               (cause == EAGAIN && os_bytes_waiting(ConnectionNumber(d)) == 0);
  if (killed) {
    fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown).\r\n",
            DisplayString(d));
  } else {
    fprintf(stderr, "XIO:  fatal IO error %d (%s) on X server \"%s\"\r\n", cause,
            strerror(cause), DisplayString(d));
    fprintf(stderr, "      after %lu requests (%lu known processed) with %d events remaining.\r\n",
            NextRequest(d) - 1, LastKnownRequestProcessed(d), QLength(d));
  }
  os_end_now(1);
}

void shell_watch_x_connection(void) { XSetIOErrorHandler(connection_lost); }
