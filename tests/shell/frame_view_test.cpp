/*
** Frame view: the box drawn zoomed, its black part filled directly, gives
** the buffer what one stretch_blit of the whole box gives it at 2x, and what
** drawing it pixel by pixel gives at every zoom.
*/
#include <string.h>
#include <gtest/gtest.h>
#include "shell/glb.h"
#include "shell/shell.h"
#include "support/headless.h"


namespace {

/* A box whose top-left fw x fh is a pattern (black pixels among it) and the
   rest black, as clear_bitmap and draw_sprite leave curr_bmp. */
BITMAP *box_bitmap(int w, int h, int fw, int fh) {
  BITMAP *box = create_bitmap(w, h);
  clear_bitmap(box);
  for (int y = 0; y < fh; y++)
    for (int x = 0; x < fw; x++)
      if ((x + 2 * y) % 5) putpixel(box, x, y, makecol(40 + x % 200, 30 + y % 200, 90));
  return box;
}

int same_pixels(BITMAP *a, BITMAP *b) {
  int bytes = a->w * ((bitmap_color_depth(a) + 7) / 8);
  for (int y = 0; y < a->h; y++)
    if (memcmp(a->line[y], b->line[y], (size_t)bytes) != 0) return 0;
  return -1;
}

/* The box at `zoom` times its size at (x, y), pixel by pixel. */
void zoomed_by_hand(BITMAP *box, BITMAP *buffer, int x, int y, int zoom) {
  for (int by = 0; by < box->h; by++)
    for (int bx = 0; bx < box->w; bx++) {
      int c = getpixel(box, bx, by);
      for (int dy = 0; dy < zoom; dy++)
        for (int dx = 0; dx < zoom; dx++) {
          int X = x + zoom * bx + dx, Y = y + zoom * by + dy;
          if (X >= 0 && X < buffer->w && Y >= 0 && Y < buffer->h) putpixel(buffer, X, Y, c);
        }
    }
}

TEST(FrameView, ZoomedBoxAsTheWholeBoxDrawnPixelByPixel) {
  headless_allegro();
  const struct { int w, h, fw, fh; } sizes[] = {
    {1, 1, 1, 1}, {3, 2, 0, 0}, {7, 5, 7, 5}, {7, 5, 2, 5}, {7, 5, 7, 1},
    {60, 90, 13, 41}, {260, 256, 256, 256}, {9, 9, 12, 3},  /* a frame wider than the box */
  };
  /* inside, and across every edge of the buffer, and wholly outside */
  const struct { int x, y; } places[] = {
    {0, 0}, {590, 500}, {334, 36}, {-5, 10}, {10, -7}, {795, 20}, {20, 597},
    {-3, 598}, {799, 599}, {-600, 0}, {0, -700}, {800, 10}, {10, 600},
  };
  for (int depth : {32, 24}) {
    set_color_depth(depth);
    BITMAP *want = create_bitmap(800, 600), *got = create_bitmap(800, 600);
    for (const auto &s : sizes) {
      BITMAP *box = box_bitmap(s.w, s.h, s.fw < s.w ? s.fw : s.w, s.fh < s.h ? s.fh : s.h);
      for (const auto &p : places)
        for (int zoom = 1; zoom <= 4; zoom++) {
          clear_to_color(want, makecol(9, 200, 9));
          clear_to_color(got, makecol(9, 200, 9));
          /* at 2x, as one stretch of the whole box always drew it */
          if (zoom == 2) stretch_blit(box, want, 0, 0, s.w, s.h, p.x, p.y, 2 * s.w, 2 * s.h);
          else zoomed_by_hand(box, want, p.x, p.y, zoom);
          shell_draw_box_zoomed(got, box, s.fw, s.fh, p.x, p.y, zoom);
          EXPECT_TRUE(same_pixels(want, got)) << depth << " bpp, box " << s.w << " x " << s.h
                                              << ", frame " << s.fw << " x " << s.fh << " at "
                                              << p.x << ", " << p.y << ", " << zoom << "x";
        }
      destroy_bitmap(box);
    }
    destroy_bitmap(want);
    destroy_bitmap(got);
  }
  set_color_depth(32);
}

}  // namespace
