/*
** screen.cpp -- the static text, the frame view and the copy to the screen.
*/
#include <string.h>
#include "shell/layout.h"
#include "shell/shell.h"

void draw_file_line(BITMAP *buffer, const char *path, int col_white) {
  int n = (int)strlen(path);
  textprintf_ex(buffer, font, ((FILE_LINE_CHARS - n) * 8) / 2, FILE_LINE_Y, col_white, 0,
                "file = %s", path);
}

void draw_help_lines(BITMAP *buffer, int col_help) {
  static const struct { int y; const char *text; } lines[] = {
    {30, "Page Down    = Next Frame"},
    {40, "Page Up      = Previous Frame"},
    {60, "End          = Next Direction"},
    {70, "Home         = Previous Direction"},
    {90, "Echap        = Screenshots + Save + Quit"},
    {110, "Up / Down    = Change current Layer"},
    {120, "Left / Right = Change current Colors"},
    {130, "F1 ... F5    = Active / Desactive Layer"},
    {150, "P            = Show / Hide Sprite Pivot"},
    {160, "S            = Save all frames in PCX"},
  };
  for (const auto &l : lines) textout_ex(buffer, font, l.text, HELP_X, l.y, col_help, 0);
}

static void draw_cross(BITMAP *buffer, int colour) {
  hline(buffer, CROSS_LEFT, PIVOT_Y, CROSS_RIGHT, colour);
  vline(buffer, PIVOT_X, CROSS_TOP, CROSS_BOTTOM, colour);
}

/* The source columns [*from, *to) of a line of n pixels drawn `zoom`
   times as wide from `at` whose pixels fall within [0, limit). */
void shell_zoomed_span(int at, int n, int zoom, int limit, int *from, int *to) {
  int first = at >= 0 ? 0 : (-at) / zoom;  /* columns at ... at + zoom - 1 lie left of 0 */
  int last = limit - at <= 0 ? 0 : (limit - at + zoom - 1) / zoom;
  *from = first < n ? first : n;
  *to = last < n ? last : n;
  if (*to < *from) *to = *from;
}

/* stretch_blit pays for every pixel it draws, and only the part of the box
   that lands on the buffer is drawn; the black rest of the box, 0 as
   clear_bitmap left it, costs only a fill. */
void shell_draw_box_zoomed(BITMAP *buffer, BITMAP *box, int frame_w, int frame_h, int x, int y,
                           int zoom) {
  int fw = frame_w < box->w ? frame_w : box->w, fh = frame_h < box->h ? frame_h : box->h;
  if (fw < 0 || fh < 0) fw = fh = 0;
  int x0, x1, y0, y1, z = zoom;
  shell_zoomed_span(x, fw, z, buffer->w, &x0, &x1);
  shell_zoomed_span(y, fh, z, buffer->h, &y0, &y1);
  if (x0 < x1 && y0 < y1)
    stretch_blit(box, buffer, x0, y0, x1 - x0, y1 - y0, x + z * x0, y + z * y0, z * (x1 - x0),
                 z * (y1 - y0));
  if (fw < box->w) rectfill(buffer, x + z * fw, y, x + z * box->w - 1, y + z * box->h - 1, 0);
  if (fw > 0 && fh < box->h)
    rectfill(buffer, x, y + z * fh, x + z * fw - 1, y + z * box->h - 1, 0);
}

/* curr_bmp as clear_bitmap and draw_sprite would leave it, in the part of
   it the view at (x, y) shows on the buffer; the rest is not read. */
static void fill_visible_box(BITMAP *box, BITMAP *frame_bmp, int x, int y, int zoom) {
  int x0, x1, y0, y1;
  shell_zoomed_span(x, box->w, zoom, BUFFER_W, &x0, &x1);
  shell_zoomed_span(y, box->h, zoom, BUFFER_H, &y0, &y1);
  if (x0 >= x1 || y0 >= y1) return;
  set_clip_rect(box, x0, y0, x1 - 1, y1 - 1);
  clear_to_color(box, 0);
  if (frame_bmp) draw_sprite(box, frame_bmp, 0, 0);
  set_clip_rect(box, 0, 0, box->w - 1, box->h - 1);
}

void draw_frame_view(const VIEW_S *v, const GLB_S *g, FRAME_VIEW_S *fv) {
  const BAM_FRAME_S *fr = bam_frame_at(g->bam, v->choice.dir, v->choice.frame);
  fv->frame_bmp = bam_frame_bitmap(g->bam, fr);
  set_palette(g->bam->pal);
  /* a pair that names no frame (empty direction, no direction) shows the
     cross alone */
  fv->zoom = v->zoom >= 1 && v->zoom <= ZOOM_MAX ? v->zoom : ZOOM_START;
  fv->view_x = PIVOT_X + (fr ? fv->zoom * fr->x_off : 0);
  fv->view_y = PIVOT_Y + (fr ? fv->zoom * fr->y_off : 0);
  fill_visible_box(g->curr_bmp, fv->frame_bmp, fv->view_x, fv->view_y, fv->zoom);
  if (!v->choice.show_pivot) draw_cross(g->buffer, v->col_black);
  if (fr)
    shell_draw_box_zoomed(g->buffer, g->curr_bmp, fv->frame_bmp ? fv->frame_bmp->w : 0,
                          fv->frame_bmp ? fv->frame_bmp->h : 0, fv->view_x, fv->view_y, fv->zoom);
  if (v->choice.show_pivot) draw_cross(g->buffer, v->col_white);
  blit(g->cmap_analyse, g->buffer, 0, 0, ANALYSE_X, ANALYSE_Y, PANEL_ANALYSE_W, PANEL_ANALYSE_H);
  rect(g->buffer, ANALYSE_X - 1, ANALYSE_Y - 1, ANALYSE_X + PANEL_ANALYSE_W, ANALYSE_Y + PANEL_ANALYSE_H,
       v->col_white);
  blit(g->cmap_prev, g->buffer, 0, 0, PREVIEW_X, PREVIEW_Y, PANEL_PREVIEW_W, g->cmap_prev->h);
  rect(g->buffer, PREVIEW_X - 1, PREVIEW_Y - 1, PREVIEW_X + PANEL_PREVIEW_W, PREVIEW_FRAME_BOTTOM,
       v->col_white);
}

void erase_frame_view(const VIEW_S *v, const GLB_S *g, const FRAME_VIEW_S *fv) {
  rectfill(g->buffer, fv->view_x, fv->view_y, fv->view_x + fv->zoom * g->curr_bmp->w,
           fv->view_y + fv->zoom * g->curr_bmp->h, v->col_black);
}

void show_screen(const VIEW_S *v, const GLB_S *g, const FRAME_VIEW_S *fv) {
  shell_wait_retrace();
  blit(g->buffer, screen, 0, 0, 0, 0, BUFFER_W, BUFFER_H);
  erase_frame_view(v, g, fv);
}
