/*
** Frame view: the box drawn at double size, its black part filled directly,
** gives the buffer one stretch_blit of the whole box would give it.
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

TEST(FrameView, DoubledBoxAsOneStretchOfTheWholeBox) {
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
      for (const auto &p : places) {
        clear_to_color(want, makecol(9, 200, 9));
        clear_to_color(got, makecol(9, 200, 9));
        stretch_blit(box, want, 0, 0, s.w, s.h, p.x, p.y, 2 * s.w, 2 * s.h);
        draw_box_doubled(got, box, s.fw, s.fh, p.x, p.y);
        EXPECT_TRUE(same_pixels(want, got)) << depth << " bpp, box " << s.w << " x " << s.h
                                            << ", frame " << s.fw << " x " << s.fh << " at "
                                            << p.x << ", " << p.y;
      }
      destroy_bitmap(box);
    }
    destroy_bitmap(want);
    destroy_bitmap(got);
  }
  set_color_depth(32);
}

}  // namespace
