/*
** panels.h -- the colour panels: gradient column, row strips and markers,
** layer list, highlight frame, analysis plot and preview strip. They draw
** only into the bitmaps they are given.
*/
#ifndef KAV_PANELS_H
#define KAV_PANELS_H

#include <allegro.h>
#include "layers/layers.h"

struct PANELS_S {            /* the panels' own drawing state */
  int prev_layer, prev_row;  /* where highlight and markers were drawn last */
  int row_h, row_top;        /* gradient column: band height, top margin */
  int col_white, col_black, col_red, col_green, col_blue,
      col_yellow, col_cyan, col_magenta;
};

/* Start values: highlight and markers on layer 1, row 0; no colours yet. */
void init_panels(PANELS_S *p);

/* The panels' colours, for the colour depth now set. */
void init_panel_colours(PANELS_S *p);

/* Marker y of gradient row r for the given band height and top margin. */
int panel_marker_y(int r, int row_h, int row_top);

/* Set row_h, row_top; draw the gradient column and the five row strips. */
void draw_gradient_panels(PANELS_S *p, const LAYER_S *layers, BITMAP *buffer, BITMAP *pal32);

/* Move highlight and markers to layer cur_layer and its row, redraw its
   strip, fill the analysis plot and the preview strip. */
void redraw_colour_panels(PANELS_S *p, const LAYER_S *layers, int cur_layer, BITMAP *buffer,
                          BITMAP *pal32, BITMAP *cmap_analyse, BITMAP *cmap_prev);

/* Print the five labels and their gradient numbers (cmap_idx: one per row). */
void draw_layer_list(const PANELS_S *p, const LAYER_S *layers, const int *cmap_idx,
                     BITMAP *buffer, BITMAP *pal32);

#endif
