/*
** layout.h -- where the viewer's screen regions lie on the 800 x 600 buffer.
*/
#ifndef KAV_LAYOUT_H
#define KAV_LAYOUT_H

enum {
  BUFFER_W = 800, BUFFER_H = 600,
  PIVOT_X = 590, PIVOT_Y = 500,          /* where every frame's centre lands */
  CROSS_LEFT = 390, CROSS_RIGHT = 790,   /* pivot cross, horizontal line */
  CROSS_TOP = 250, CROSS_BOTTOM = 580,   /* pivot cross, vertical line */
  FILE_LINE_Y = 10, FILE_LINE_CHARS = 93, /* "file = " line centred on x 400 */
  HELP_X = 400,
  ANALYSE_X = 108, ANALYSE_Y = 148, ANALYSE_W = 256, ANALYSE_H = 256,
  PREVIEW_X = 108, PREVIEW_Y = 418, PREVIEW_W = 256, PREVIEW_H = 25,
  PREVIEW_FRAME_BOTTOM = 441             /* the strip's last row shows below it */
};

#endif
