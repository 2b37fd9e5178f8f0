/*
** The frame view draws only what lands on the buffer: for frames and boxes
** far larger than the screen, and views across every edge, at every zoom,
** the buffer gets what clearing the whole box, drawing the frame into it and
** zooming all of it would give.
*/
#include <string.h>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "shell/glb.h"

/* what the frame view draws from and into, the global left alone */
static GLB_S g;
#include "shell/layout.h"
#include "shell/shell.h"
#include "support/headless.h"

namespace {

/* One direction; entry f is w x h with centre (cx, cy), a pattern with
   clear pixels in it. */
struct Entry { int w, h, cx, cy; };

BAM_ANIMATION_S *animation(const std::vector<Entry> &entries) {
  BAMW_S b = bamw_new();
  std::vector<int> cycle;
  for (const Entry &e : entries) {
    BYTES px((size_t)e.w * e.h);
    for (int y = 0; y < e.h; y++)
      for (int x = 0; x < e.w; x++) px[(size_t)y * e.w + x] = (uint8_t)((x * 7 + y * 3) % 11 ? 1 + (x + y) % 250 : 0);
    cycle.push_back(bamw_add_entry(&b, e.w, e.h, e.cx, e.cy, px, 0));
  }
  bamw_add_cycle(&b, cycle);
  BYTES bytes = bamw_build(b);
  return decode_bam(bytes.data(), (int32_t)bytes.size());
}

/* `box` at `zoom` times its size at (x, y), pixel by pixel, for every
   pixel of the buffer it covers. */
void zoomed_by_hand(BITMAP *box, BITMAP *buffer, int x, int y, int zoom) {
  for (int Y = y > 0 ? y : 0; Y < buffer->h && Y < y + zoom * box->h; Y++)
    for (int X = x > 0 ? x : 0; X < buffer->w && X < x + zoom * box->w; X++)
      putpixel(buffer, X, Y, getpixel(box, (X - x) / zoom, (Y - y) / zoom));
}

/* The frame view of the whole box, step by step as the screen was first
   drawn at 2x; pixel by pixel at the other zooms. */
void whole_box_view(const VIEW_S *v, BITMAP *buffer) {
  const BAM_FRAME_S *fr = bam_frame_at(g.bam, v->choice.dir, v->choice.frame);
  BITMAP *pic = bam_frame_bitmap(g.bam, fr);
  set_palette(g.bam->pal);
  clear_bitmap(g.curr_bmp);
  if (pic) draw_sprite(g.curr_bmp, pic, 0, 0);
  int z = v->zoom, x = PIVOT_X + z * fr->x_off, y = PIVOT_Y + z * fr->y_off;
  if (z == 2)
    stretch_blit(g.curr_bmp, buffer, 0, 0, g.curr_bmp->w, g.curr_bmp->h, x, y,
                 2 * g.curr_bmp->w, 2 * g.curr_bmp->h);
  else
    zoomed_by_hand(g.curr_bmp, buffer, x, y, z);
  hline(buffer, CROSS_LEFT, PIVOT_Y, CROSS_RIGHT, v->col_white);
  vline(buffer, PIVOT_X, CROSS_TOP, CROSS_BOTTOM, v->col_white);
  blit(g.cmap_analyse, buffer, 0, 0, ANALYSE_X, ANALYSE_Y, PANEL_ANALYSE_W, PANEL_ANALYSE_H);
  rect(buffer, ANALYSE_X - 1, ANALYSE_Y - 1, ANALYSE_X + PANEL_ANALYSE_W, ANALYSE_Y + PANEL_ANALYSE_H,
       v->col_white);
  blit(g.cmap_prev, buffer, 0, 0, PREVIEW_X, PREVIEW_Y, PANEL_PREVIEW_W, PANEL_PREVIEW_H);
  rect(buffer, PREVIEW_X - 1, PREVIEW_Y - 1, PREVIEW_X + PANEL_PREVIEW_W, PREVIEW_FRAME_BOTTOM,
       v->col_white);
}

TEST(VisiblePart, LargeFramesAcrossTheEdgesAsTheWholeBoxDrawn) {
  headless_allegro();
  /* views reaching past each edge, covering the whole buffer, and wholly
     outside it to the left and above */
  g.bam = animation({{1000, 700, 500, 350}, {300, 200, 0, 0}, {50, 40, 400, 300},
                       {900, 20, 0, 600}, {20, 900, 700, 0}, {1, 1, 0, 0}, {380, 480, 190, 480}});
  ASSERT_NE(g.bam, nullptr);
  VIEW_S v;
  init_view(&v);
  init_view_colours(&v);
  const BAM_ANIM_S *a = g.bam->anim;
  g.curr_bmp = create_bitmap(a->w, a->h);
  g.cmap_analyse = create_bitmap(PANEL_ANALYSE_W, PANEL_ANALYSE_H);
  g.cmap_prev = create_bitmap(PANEL_PREVIEW_W, PANEL_PREVIEW_H);
  clear_to_color(g.cmap_analyse, makecol(1, 2, 3));
  clear_to_color(g.cmap_prev, makecol(4, 5, 6));
  g.buffer = create_bitmap(BUFFER_W, BUFFER_H);
  BITMAP *want = create_bitmap(BUFFER_W, BUFFER_H);
  for (int f = 0; f < a->dirs[0].frame_count * ZOOM_MAX; f++) {
    v.choice.frame = f % a->dirs[0].frame_count;
    v.zoom = 1 + f / a->dirs[0].frame_count;
    clear_to_color(g.buffer, makecol(9, 200, 9));
    clear_to_color(want, makecol(9, 200, 9));
    /* leftovers of another frame in the box must not show */
    clear_to_color(g.curr_bmp, makecol(200, 9, 9));
    FRAME_VIEW_S fv;
    draw_frame_view(&v, &g, &fv);
    whole_box_view(&v, want);
    int differ = 0;
    for (int y = 0; y < BUFFER_H; y++)
      differ += memcmp(want->line[y], g.buffer->line[y], BUFFER_W * 4) != 0;
    EXPECT_EQ(differ, 0) << "frame " << v.choice.frame << " at " << v.zoom << "x: rows that differ";
  }
  /* at 1x a creature of 380 x 480 centred on its bottom middle is seen whole */
  v.choice.frame = 6;
  v.zoom = 1;
  FRAME_VIEW_S fv;
  draw_frame_view(&v, &g, &fv);
  EXPECT_TRUE(fv.view_x >= 0 && fv.view_y >= 0 && fv.view_x + 380 <= BUFFER_W &&
              fv.view_y + 480 <= BUFFER_H) << fv.view_x << "," << fv.view_y;
  destroy_bitmap(want);
  BITMAP *bitmaps[] = {g.buffer, g.curr_bmp, g.cmap_analyse, g.cmap_prev};
  for (BITMAP *b : bitmaps) destroy_bitmap(b);
  free_bam(g.bam);
  memset(&glb, 0, sizeof(glb));
}

TEST(VisiblePart, SpanOfAZoomedLine) {
  const struct { int at, n, zoom, limit, from, to; } cases[] = {
    {0, 10, 2, 800, 0, 10}, {790, 10, 2, 800, 0, 5}, {789, 10, 2, 800, 0, 6}, {-4, 10, 2, 800, 2, 10},
    {-5, 10, 2, 800, 2, 10}, {-20, 10, 2, 800, 10, 10}, {800, 10, 2, 800, 0, 0},
    {-1000, 5000, 2, 800, 500, 900},
    {790, 20, 1, 800, 0, 10}, {-3, 20, 1, 800, 3, 20}, {-1000, 5000, 1, 800, 1000, 1800},
    {790, 10, 3, 800, 0, 4}, {-4, 10, 3, 800, 1, 10}, {-3, 10, 3, 800, 1, 10}, {-2, 10, 3, 800, 0, 10},
    {797, 10, 4, 800, 0, 1}, {796, 10, 4, 800, 0, 1}, {795, 10, 4, 800, 0, 2}, {-9, 10, 4, 800, 2, 10},
    {-1000, 5000, 4, 800, 250, 450},
  };
  for (const auto &c : cases) {
    int from, to;
    shell_zoomed_span(c.at, c.n, c.zoom, c.limit, &from, &to);
    EXPECT_EQ(from, c.from) << c.at << " " << c.n << " " << c.zoom << "x";
    EXPECT_EQ(to, c.to) << c.at << " " << c.n << " " << c.zoom << "x";
  }
}

}  // namespace
