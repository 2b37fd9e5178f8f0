/*
** panel_layout.h -- where the colour panels lie: on the screen buffer for
** the gradient column, markers and layer list, and inside the two panel
** bitmaps for the analysis plot and the preview strip.
*/
#ifndef KAV_PANEL_LAYOUT_H
#define KAV_PANEL_LAYOUT_H

enum {
  PANEL_COLUMN_X = 15,          /* gradient column's left edge */
  PANEL_COLUMN_SPAN = 600,      /* height the gradient rows share */
  PANEL_MARKER_LEFT_X = 7,      /* ">" */
  PANEL_MARKER_RIGHT_GAP = 17,  /* "<" at shades + this */
  PANEL_LAYER_PITCH = 20,       /* layer k's items lie at 20k + an offset */
  PANEL_LABEL_X = 100,          /* layer k's label at (100, 20k + 10) */
  PANEL_LABEL_TOP = 10,
  PANEL_FRAME_LEFT = 98, PANEL_FRAME_RIGHT = 196,
  PANEL_FRAME_TOP = 8, PANEL_FRAME_BOTTOM = 18,
  PANEL_STRIP_X = 200,
  PANEL_STRIP_TOP = 9, PANEL_STRIP_BOTTOM = 17,
  PANEL_NUMBER_GAP = 206,       /* gradient number at shades + this */
  PANEL_ANALYSE_W = 256, PANEL_ANALYSE_H = 256,  /* the analysis plot's bitmap */
  PANEL_PREVIEW_W = 256, PANEL_PREVIEW_H = 25,   /* the preview strip's bitmap */
  PANEL_PLOT_SPAN = PANEL_ANALYSE_W - 1,        /* plot x = i * 255 / shades, y = 255 - value */
  PANEL_PREVIEW_BOTTOM = PANEL_PREVIEW_H - 1,   /* the preview's last row */
  PANEL_TEXT_BG = 0             /* text cells are filled with colour 0 */
};

#endif
