/*
** panels.cpp -- the colour panels: gradient column, row markers, row strips,
** highlight frame and layer list on the screen buffer; the analysis plot and
** the preview strip in their own bitmaps.
*/
#include <stdio.h>
#include "layers/panel_layout.h"
#include "layers/panels.h"

void init_panels(PANELS_S *p) {
  *p = PANELS_S();
  p->prev_layer = 1;
}

void init_panel_colours(PANELS_S *p) {
  p->col_white = makecol(255, 255, 255);
  p->col_black = makecol(0, 0, 0);
  p->col_red = makecol(255, 0, 0);
  p->col_green = makecol(0, 255, 0);
  p->col_blue = makecol(0, 0, 255);
  p->col_yellow = makecol(255, 255, 0);
  p->col_cyan = makecol(0, 255, 255);
  p->col_magenta = makecol(255, 0, 255);
}

int panel_marker_y(int r, int row_h, int row_top) {
  return ((2 * r + 1) * row_h + 2 * row_top - 2) / 2 - 2;
}

/* Layer k's gradient row as a 9-pixel bar, one column per shade. */
static void draw_row_strip(BITMAP *buffer, BITMAP *pal32, int k, int row) {
  int top = PANEL_LAYER_PITCH * k + PANEL_STRIP_TOP;
  int bottom = PANEL_LAYER_PITCH * k + PANEL_STRIP_BOTTOM;
  for (int i = 0; i < pal32->w; i++)
    vline(buffer, PANEL_STRIP_X + i, top, bottom, getpixel(pal32, i, row));
}

static void draw_markers(const PANELS_S *p, BITMAP *buffer, int shades, int row, int colour) {
  int y = panel_marker_y(row, p->row_h, p->row_top);
  textout_ex(buffer, font, ">", PANEL_MARKER_LEFT_X, y, colour, PANEL_TEXT_BG);
  textout_ex(buffer, font, "<", shades + PANEL_MARKER_RIGHT_GAP, y, colour, PANEL_TEXT_BG);
}

static void draw_highlight(BITMAP *buffer, int k, int colour) {
  rect(buffer, PANEL_FRAME_LEFT, PANEL_LAYER_PITCH * k + PANEL_FRAME_TOP,
       PANEL_FRAME_RIGHT, PANEL_LAYER_PITCH * k + PANEL_FRAME_BOTTOM, colour);
}

/* A point equal to other components takes their mixed colour, so points
   that fall on one pixel agree. */
static int point_colour(int own, int a, int b, int col_own, int col_with_a,
                        int col_with_b, int col_all) {
  if (own == a && own == b) return col_all;
  if (own == a) return col_with_a;
  if (own == b) return col_with_b;
  return col_own;
}

/* The row's components as three point curves, and the row as a colour bar. */
static void draw_analysis(const PANELS_S *pn, BITMAP *pal32, int row,
                          BITMAP *cmap_analyse, BITMAP *cmap_prev) {
  int shades = pal32->w;
  int prev_depth = bitmap_color_depth(cmap_prev);
  clear_bitmap(cmap_analyse);
  for (int i = 0; i < shades; i++) {
    int r, g, b;
    gradient_shade(pal32, i, row, &r, &g, &b);
    int x = (i * PANEL_PLOT_SPAN) / shades;
    putpixel(cmap_analyse, x, PANEL_PLOT_SPAN - r,
             point_colour(r, g, b, pn->col_red, pn->col_yellow, pn->col_magenta, pn->col_white));
    putpixel(cmap_analyse, x, PANEL_PLOT_SPAN - g,
             point_colour(g, r, b, pn->col_green, pn->col_yellow, pn->col_cyan, pn->col_white));
    putpixel(cmap_analyse, x, PANEL_PLOT_SPAN - b,
             point_colour(b, r, g, pn->col_blue, pn->col_magenta, pn->col_cyan, pn->col_white));
    /* each bar ends where the next begins, so every column gets painted */
    rectfill(cmap_prev, x, 0, ((i + 1) * PANEL_PLOT_SPAN) / shades, PANEL_PREVIEW_BOTTOM,
             makecol_depth(prev_depth, r, g, b));
  }
}

void draw_gradient_panels(PANELS_S *pn, const LAYER_S *layers, BITMAP *buffer, BITMAP *pal32) {
  if (!pal32 || pal32->h < 1) return;
  int rows = pal32->h, shades = pal32->w;
  pn->row_h = PANEL_COLUMN_SPAN / rows;
  pn->row_top = (PANEL_COLUMN_SPAN - rows * pn->row_h) / 2;
  /* past 600 rows the bands have no height and the column is not drawn */
  if (pn->row_h > 0)
    stretch_blit(pal32, buffer, 0, 0, shades, rows,
                 PANEL_COLUMN_X, pn->row_top, shades, rows * pn->row_h);
  for (int k = 1; k < LAYER_COUNT; k++) draw_row_strip(buffer, pal32, k, layers[k].row);
}

void redraw_colour_panels(PANELS_S *pn, const LAYER_S *layers, int cur_layer, BITMAP *buffer,
                          BITMAP *pal32, BITMAP *cmap_analyse, BITMAP *cmap_prev) {
  int p = pn->prev_layer, n = cur_layer, r = layers[n].row;
  int shades = pal32->w;
  draw_highlight(buffer, p, pn->col_black);
  /* after Left / Right these are the new and the old row; after Up / Down
     both are the old layer's row */
  draw_markers(pn, buffer, shades, layers[p].row, pn->col_black);
  draw_markers(pn, buffer, shades, pn->prev_row, pn->col_black);
  draw_highlight(buffer, n, pn->col_white);
  draw_markers(pn, buffer, shades, r, pn->col_white);
  draw_row_strip(buffer, pal32, n, r);
  pn->prev_layer = n;
  pn->prev_row = r;
  draw_analysis(pn, pal32, r, cmap_analyse, cmap_prev);
}

/* Characters of the widest gradient number as "%3i" prints it: that of
   the smallest or of the largest. */
static int number_cells(const int *cmap_idx, int rows) {
  int lo = cmap_idx[0], hi = cmap_idx[0];
  for (int i = 1; i < rows; i++) {
    if (cmap_idx[i] < lo) lo = cmap_idx[i];
    if (cmap_idx[i] > hi) hi = cmap_idx[i];
  }
  char text[16];
  int lo_cells = snprintf(text, sizeof text, "%3i", lo);
  int hi_cells = snprintf(text, sizeof text, "%3i", hi);
  return lo_cells > hi_cells ? lo_cells : hi_cells;
}

void draw_layer_list(const PANELS_S *pn, const LAYER_S *layers, const int *cmap_idx,
                     BITMAP *buffer, BITMAP *pal32) {
  int number_x = pal32->w + PANEL_NUMBER_GAP;
  /* blanks after a shorter number wipe the digits of a longer one before */
  int cells = number_cells(cmap_idx, pal32->h);
  for (int k = 1; k < LAYER_COUNT; k++) {
    const LAYER_S *l = &layers[k];
    char number[16];
    snprintf(number, sizeof number, "%3i", cmap_idx[l->row]);
    textprintf_ex(buffer, font, l->x, l->y, l->active ? pn->col_green : pn->col_red,
                  PANEL_TEXT_BG, "%s", l->name);
    textprintf_ex(buffer, font, number_x, l->y, pn->col_white, PANEL_TEXT_BG,
                  "%-*s", cells, number);
  }
}
