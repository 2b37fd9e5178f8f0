/*
** view.h -- VIEW_S, the viewing state the main routine keeps for the whole
** run and hands to the panels and the user file.
*/
#ifndef KAV_VIEW_H
#define KAV_VIEW_H

#include <allegro.h>
#include "layers/layers.h"

struct VIEW_S {
  int dir, frame;        /* current direction and frame */
  int cur_layer;         /* 1 to 5 */
  int show_pivot;        /* pivot cross shown when non-zero */
  int quit;              /* set by Esc; the loop ends after that iteration */
  int redraw;            /* panels must be drawn even without a change */
  int prev_layer, prev_row;  /* where highlight and markers were drawn last */
  int gfx_card;          /* driver for set_gfx_mode */
  LAYER_S layers[LAYER_COUNT];
  PALETTE pal_backup;    /* the animation's own colours */
  int *cmap_idx;         /* number shown for each gradient row */
  int row_h, row_top;    /* gradient column: band height, top margin */
  int col_help, col_white, col_black, col_red, col_green, col_blue,
      col_yellow, col_cyan, col_magenta;
};

/* Initial state: dir 0, frame 0, layer 1, cross shown, panels to draw. */
void init_view(VIEW_S *v);

/* The nine drawing colours, for the colour depth now set. */
void init_view_colours(VIEW_S *v);

#endif
