/*
** Zoom end to end: Z steps the frame view through 3x, 4x, 1x and back to
** 2x around the pivot. In each Esc screenshot the view holds the frame of
** the 2x reference at its size, what the 2x view covered and this one does
** not is black, and the rest of the screen but the corner is the reference
** itself; the frame snapshot and the user file are those of 2x.
*/
#include <gtest/gtest.h>
#include "bam/bam.h"
#include "e2e/shot.h"
#include "shell/layout.h"
#include "support/headless.h"

namespace {

const std::string DATA = KAV_SOURCE "/tests/e2e/data/";

struct Rect {
  int x, y, w, h;
  int holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

/* The view of the sample's frame 0 at `zoom`. */
Rect view_at(int zoom) {
  std::vector<uint8_t> bytes = read_bytes(KAV_SOURCE "/samples/sample.bam");
  BAM_ANIMATION_S *bam = decode_bam(bytes.data(), (int32_t)bytes.size());
  EXPECT_NE(bam, nullptr);
  if (!bam) return Rect{0, 0, 0, 0};
  const BAM_FRAME_S *fr = bam_frame_at(bam, 0, 0);
  Rect r = {PIVOT_X + zoom * fr->x_off, PIVOT_Y + zoom * fr->y_off, zoom * bam->anim->w,
            zoom * bam->anim->h};
  free_bam(bam);
  return r;
}

int on_cross(int x, int y) {
  return (y == PIVOT_Y && x >= CROSS_LEFT && x <= CROSS_RIGHT) ||
         (x == PIVOT_X && y >= CROSS_TOP && y <= CROSS_BOTTOM);
}

/* The sample by its bare name beside a copy of data/, as the references were made. */
void sample_shot(const KEYS &keys, SHOT_S *s, std::string *dir) {
  *dir = scratch_dir();
  ASSERT_EQ(system(("mkdir -p '" + *dir + "/data'").c_str()), 0);
  for (const char *f : {"pal32.bmp", "pal32idx.txt"})
    write_bytes(*dir + "/data/" + f, read_bytes(std::string(KAV_SOURCE "/data/") + f));
  write_bytes(*dir + "/sample.bam", read_bytes(KAV_SOURCE "/samples/sample.bam"));
  VIEWER_HOW_S how;
  how.cwd = *dir;
  shot_run("sample.bam", keys, s, how);
}

TEST(Zoom, StepsAroundThePivotAndNothingElseMoves) {
  headless_allegro();
  BITMAP *ref = load_pcx((DATA + "sample_idle.pcx").c_str(), NULL);
  ASSERT_NE(ref, nullptr);
  SHOT_S plain;
  std::string dir;
  sample_shot({}, &plain, &dir);
  ASSERT_NE(plain.bmp, nullptr);
  std::vector<uint8_t> plain_snapshot = read_bytes(dir + "/sample.pcx");
  const Rect at2 = view_at(2);
  const struct { int presses, zoom; } cases[] = {{1, 3}, {2, 4}, {3, 1}, {4, 2}};
  for (const auto &c : cases) {
    SHOT_S s;
    sample_shot(KEYS((size_t)c.presses, "z"), &s, &dir);
    if (!s.bmp) continue;
    const Rect view = view_at(c.zoom);
    int differ = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < BUFFER_H; y++)
      for (int x = 0; x < BUFFER_W; x++) {
        if (in_corner(x, y)) continue;
        int want;
        if (view.holds(x, y) && !on_cross(x, y))  /* the frame pixel's odd corner at 2x */
          want = shot_rgb(ref, at2.x + 2 * ((x - view.x) / c.zoom) + 1,
                          at2.y + 2 * ((y - view.y) / c.zoom) + 1);
        else if (at2.holds(x, y) && !on_cross(x, y))
          want = SHOT_BLACK;
        else
          want = shot_rgb(ref, x, y);
        if (shot_rgb(s.bmp, x, y) != want && differ++ == 0) first_x = x, first_y = y;
      }
    EXPECT_EQ(differ, 0) << c.zoom << "x; first at " << first_x << "," << first_y;
    char line[64];
    snprintf(line, sizeof line, "dir 0/4  frame 0/8  pause 15 fps  %ix", c.zoom);
    EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, STATUS_Y, line, SHOT_WHITE)) << line;
    EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT + CORNER_HELP_DX, CORNER_HELP_Y + 4 * CORNER_PITCH,
                           "Z     = Zoom 2x 3x 4x 1x", 0xffff80));
    EXPECT_EQ(s.user, plain.user) << c.zoom << "x";
    EXPECT_EQ(read_bytes(dir + "/sample.pcx"), plain_snapshot) << c.zoom << "x";
  }
  destroy_bitmap(ref);
}

}  // namespace
