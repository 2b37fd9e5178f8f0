/*
** view.cpp -- the viewing state's start values and drawing colours.
*/
#include <string.h>
#include "shell/view.h"

void init_view(VIEW_S *v) {
  memset(v, 0, sizeof(*v));
  v->cur_layer = 1;
  v->show_pivot = -1;
  v->redraw = -1;
  v->prev_layer = 1;
  v->gfx_card = GFX_AUTODETECT_WINDOWED;
  init_layer_table(v->layers);
}

void init_view_colours(VIEW_S *v) {
  v->col_help = makecol(255, 255, 128);
  v->col_white = makecol(255, 255, 255);
  v->col_black = makecol(0, 0, 0);
  v->col_red = makecol(255, 0, 0);
  v->col_green = makecol(0, 255, 0);
  v->col_blue = makecol(0, 0, 255);
  v->col_yellow = makecol(255, 255, 0);
  v->col_cyan = makecol(0, 255, 255);
  v->col_magenta = makecol(255, 0, 255);
}
