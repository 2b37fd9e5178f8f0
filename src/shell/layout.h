/*
** layout.h -- where the viewer's screen regions lie on the 800 x 600 buffer.
*/
#ifndef KAV_LAYOUT_H
#define KAV_LAYOUT_H

#include "layers/panel_layout.h"

enum {
  BUFFER_W = 800, BUFFER_H = 600,
  PIVOT_X = 590, PIVOT_Y = 500,          /* where every frame's centre lands */
  CROSS_LEFT = 390, CROSS_RIGHT = 790,   /* pivot cross, horizontal line */
  CROSS_TOP = 250, CROSS_BOTTOM = 580,   /* pivot cross, vertical line */
  FILE_LINE_Y = 10, FILE_LINE_CHARS = 93, /* "file = " line centred on x 400 */
  HELP_X = 400,
  ANALYSE_X = 108, ANALYSE_Y = 148,     /* the panels' bitmaps, sized in panel_layout.h */
  PREVIEW_X = 108, PREVIEW_Y = 418,
  PREVIEW_FRAME_BOTTOM = 441,            /* the strip's last row shows below it */
  ZOOM_START = 2, ZOOM_MAX = 4           /* the frame view's sizes: Z steps 2, 3, 4, 1 */
};

/* The bottom-left corner, black on the rest of the screen: where am I, the
   messages, the palette grid and the help of the keys that live there. It
   starts past the gradient column's "<" markers when the library is wider
   than CORNER_LEFT leaves room for, and ends before the pivot cross. */
enum {
  CORNER_LEFT = 64, CORNER_RIGHT = 389, CORNER_TOP = 452, CORNER_BOTTOM = 599,
  CORNER_MARKER_GAP = 25,                /* left edge at shades + this when wider */
  CORNER_CHARS = 40,                     /* characters of a line at CORNER_LEFT */
  CORNER_PITCH = 10,                     /* one text line to the next */
  STATUS_Y = 452, STATUS_LINES = 2,      /* direction, frame, playback; the entry */
  NOTE_Y = 472, NOTE_LINES = 2,          /* the last result's lines */
  GRID_Y = 500, GRID_SIDE = 16,          /* palette: 16 x 16 entries ... */
  GRID_CELL = 6,                         /* ... of 6 x 6, the last row and column a gap */
  CORNER_HELP_DX = 106, CORNER_HELP_Y = 500  /* the keys' help, right of the grid */
};

#endif
