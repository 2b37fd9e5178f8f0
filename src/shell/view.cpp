/*
** view.cpp -- the viewing state's start values and drawing colours.
*/
#include <string.h>
#include "shell/shell.h"

// Zeroes the whole record first, then sets the fields that must not start at zero, so the
// initialisers of choice, panels and playback run after the memset.
void init_view(VIEW_S *v) {
  memset(v, 0, sizeof(*v));
  init_choice(&v->choice);
  init_panels(&v->panels);
  v->cur_layer = 1;
  v->redraw = -1;
  v->gfx_card = GFX_AUTODETECT_WINDOWED;
  play_init(&v->play);
  v->zoom = ZOOM_START;
}

void init_view_colours(VIEW_S *v) {
  v->col_help = makecol(255, 255, 128);
  v->col_white = makecol(255, 255, 255);
  v->col_black = makecol(0, 0, 0);
  init_panel_colours(&v->panels);
}
