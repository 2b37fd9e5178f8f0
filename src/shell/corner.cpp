/*
** corner.cpp -- the bottom-left corner: where am I (direction, frame, the
** entry shown, playback), the last result's lines, the palette grid and the
** help of the keys it answers to. Drawn whole whenever the screen is, before
** the frame view, and never outside its rectangle.
*/
#include <stdio.h>
#include <string.h>
#include "shell/shell.h"

int shell_corner_left(int shades) {
  int past_markers = shades + CORNER_MARKER_GAP;
  return past_markers > CORNER_LEFT ? past_markers : CORNER_LEFT;
}

int shell_corner_chars(int shades) { return (CORNER_RIGHT + 1 - shell_corner_left(shades)) / 8; }

/* Digits of n >= 0, at least 1. */
static int digits(int n) {
  int d = 1;
  for (; n >= 10; n /= 10) d++;
  return d;
}

/* The most frames a direction holds. */
static int widest_direction(const BAM_ANIM_S *a) {
  int widest = 0;
  for (int d = 0; a && d < a->dir_count; d++)
    if (a->dirs[d].frame_count > widest) widest = a->dirs[d].frame_count;
  return widest;
}

/* "i/n" for an index into n things, "-/0" when there are none, in a field
   as wide for every n up to `widest`: the index to the right of its half,
   the count to the left of its own. */
static void index_of(char *out, size_t size, int i, int n, int widest) {
  int w = digits(widest);
  if (w < 1 || w > 10) w = 10;  /* it is 1 to 10: said for the format check */
  if (n > 0) snprintf(out, size, "%*i/%-*i", w, i, w, n);
  else snprintf(out, size, "%*s/%-*s", w, "-", w, "0");
}

void status_lines(const VIEW_S *v, const BAM_ANIMATION_S *bam, int chars,
                  char lines[STATUS_LINES][STATUS_SIZE]) {
  const BAM_ANIM_S *a = bam ? bam->anim : NULL;
  int dirs = a ? a->dir_count : 0, dir = v->choice.dir;
  int frames = dir >= 0 && dir < dirs ? a->dirs[dir].frame_count : 0;
  char d[32], f[32];
  index_of(d, sizeof d, dir, dirs, dirs);
  index_of(f, sizeof f, v->choice.frame, frames, widest_direction(a));
  const char *state = v->play.playing ? "play " : "pause";
  /* every field is as wide for every value, so the line's length is the
     animation's own and the form it takes stays while it is shown; large
     counts take the closer form */
  static const char *const forms[] = {"dir %s  frame %s  %s %2i fps  %ix",
                                      "dir %s frame %s %s %2i fps %ix"};
  for (const char *form : forms) {
    snprintf(lines[0], STATUS_SIZE, form, d, f, state, v->play.fps, v->zoom);
    if ((int)strlen(lines[0]) <= chars) break;
  }
  const BAM_FRAME_S *fr = bam_frame_at(bam, dir, v->choice.frame);
  if (fr)
    snprintf(lines[1], STATUS_SIZE, "entry %i: %i x %i, centre %i,%i", fr->header, fr->w, fr->h,
             -fr->x_off, -fr->y_off);
  else
    snprintf(lines[1], STATUS_SIZE, "no frame entry");
}

/* Text cut to `chars` characters; `tail` keeps its end instead of its start. */
static void corner_text(BITMAP *buffer, const char *text, int x, int y, int chars, int tail,
                        int colour) {
  char shown[NOTE_SIZE];
  snprintf(shown, sizeof shown, "%s", tail ? text_tail(text, chars) : text);
  if (chars >= 0 && chars < (int)sizeof shown) shown[chars] = 0;
  textout_ex(buffer, font, shown, x, y, colour, 0);
}

int grid_cell_x(int left, int index) { return left + (index % GRID_SIDE) * GRID_CELL; }

int grid_cell_y(int index) { return GRID_Y + (index / GRID_SIDE) * GRID_CELL; }

/* Each entry a square in its colour as the frame shows it; below it a line
   when it is the current layer's, right of it a bar when it is the clear
   colour. */
static void draw_palette_grid(const VIEW_S *v, BITMAP *buffer, const BAM_ANIMATION_S *bam,
                              int left) {
  int clear = bam_transparent_index(bam->bam_pal);
  for (int i = 0; i < 256; i++) {
    int x = grid_cell_x(left, i), y = grid_cell_y(i), edge = GRID_CELL - 1;
    const RGB *c = &bam->pal[i];
    rectfill(buffer, x, y, x + edge - 1, y + edge - 1,
             makecol(bam_8bit(c->r), bam_8bit(c->g), bam_8bit(c->b)));
    if (bam->bam_pal[i].tag == v->cur_layer) hline(buffer, x, y + edge, x + edge - 1, v->col_white);
    if (i == clear) vline(buffer, x + edge, y, y + edge, v->col_white);
  }
}

static void draw_corner_help(const VIEW_S *v, BITMAP *buffer, int x) {
  static const char *const lines[] = {
    "Space = Play / Pause",
    "+ / - = Faster / Slower",
    "N / B = Next / Prev File",
    "C     = Show / Hide Palette",
    "Z     = Zoom 2x 3x 4x 1x",
    "",
    "_ = entry of current layer",
    "| = transparent index",
  };
  int chars = (CORNER_RIGHT + 1 - x) / 8;
  if (chars < 1) return;
  int y = CORNER_HELP_Y;
  for (const char *l : lines) {
    corner_text(buffer, l, x, y, chars, 0, v->col_help);
    y += CORNER_PITCH;
  }
}

void draw_corner(const VIEW_S *v, BITMAP *buffer, const BAM_ANIMATION_S *bam, int shades) {
  int left = shell_corner_left(shades);
  if (left > CORNER_RIGHT) return;
  set_clip_rect(buffer, left, CORNER_TOP, CORNER_RIGHT, CORNER_BOTTOM);
  rectfill(buffer, left, CORNER_TOP, CORNER_RIGHT, CORNER_BOTTOM, v->col_black);
  int chars = shell_corner_chars(shades);
  char status[STATUS_LINES][STATUS_SIZE];
  status_lines(v, bam, chars, status);
  for (int i = 0; i < STATUS_LINES; i++)
    corner_text(buffer, status[i], left, STATUS_Y + i * CORNER_PITCH, chars, 0, v->col_white);
  for (int i = 0; i < NOTE_LINES; i++)
    corner_text(buffer, v->notes.line[i], left, NOTE_Y + i * CORNER_PITCH, chars, -1,
                v->panels.col_yellow);
  if (v->show_palette && bam && bam->bam_pal && bam->pal) draw_palette_grid(v, buffer, bam, left);
  draw_corner_help(v, buffer, left + CORNER_HELP_DX);
  set_clip_rect(buffer, 0, 0, buffer->w - 1, buffer->h - 1);
}
