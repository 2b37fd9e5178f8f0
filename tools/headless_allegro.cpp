/*
** headless_allegro.cpp -- Allegro with no system driver; messages dropped.
*/
#include <errno.h>
#include <stdlib.h>
#include <allegro.h>
#include "headless_allegro.h"
#include "msg/msg.h"

int headless_allegro(void) {
  static int result = 1;  /* 1: not tried yet */
  if (result != 1) return result;
  result = install_allegro(SYSTEM_NONE, &errno, atexit) == 0 ? 0 : -1;
  set_color_depth(32);
  return result;
}

static void drop_message(const char *text, void *ctx) {
  (void)text;
  (void)ctx;
}

void headless_quiet(void) { msg_set_sink(drop_message, NULL); }
