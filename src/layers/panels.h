/*
** panels.h -- the colour panels: gradient column, row strips and markers,
** layer list, highlight frame, analysis plot and preview strip.
*/
#ifndef KAV_PANELS_H
#define KAV_PANELS_H

#include <allegro.h>
#include "shell/view.h"

/* Marker y of gradient row r for the given band height and top margin. */
int panel_marker_y(int r, int row_h, int row_top);

/* Set row_h, row_top; draw the gradient column and the five row strips. */
void draw_gradient_panels(VIEW_S *v, BITMAP *buffer, BITMAP *pal32);

/* Move highlight and markers to the current layer and row, redraw its strip,
   fill the analysis plot and the preview strip. */
void redraw_colour_panels(VIEW_S *v, BITMAP *buffer, BITMAP *pal32,
                          BITMAP *cmap_analyse, BITMAP *cmap_prev);

/* Print the five labels and their gradient numbers. */
void draw_layer_list(const VIEW_S *v, BITMAP *buffer, BITMAP *pal32);

#endif
