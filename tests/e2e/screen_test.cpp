/*
** The viewer's screen, end to end: keys sent to the real program, then the
** screenshot it leaves on Esc checked pixel by pixel.
*/
#include <unistd.h>
#include <allegro.h>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "e2e/shot.h"
#include "support/headless.h"

namespace {

enum { HAIR = 2, GREY = 200 };

/* Two directions (3 and 2 frames) of 6 x 4 pictures; pixels of the hair ramp
   (entries 2..33), a grey and the transparent 0. Frame f of direction d has
   its centre at (3, 3 - d) and pixel (0, 0) set to hair entry HAIR + f. */
std::string fixture(const std::string &dir) {
  BAMW_S b = bamw_new();
  b.pal[1][0] = b.pal[1][1] = b.pal[1][2] = 0;
  for (int k = 0; k < 32; k++) {
    b.pal[HAIR + k][0] = (uint8_t)(40 + 6 * k);
    b.pal[HAIR + k][1] = b.pal[HAIR + k][2] = 0;
  }
  int counts[2] = {3, 2};
  for (int d = 0; d < 2; d++) {
    std::vector<int> cycle;
    for (int f = 0; f < counts[d]; f++) {
      BYTES px(24, GREY);
      px[0] = (uint8_t)(HAIR + f + 3 * d);
      px[5] = 0;
      for (int x = 1; x < 5; x++) px[6 + x] = (uint8_t)(HAIR + 10 + x);
      cycle.push_back(bamw_add_entry(&b, 6, 4, 3, 3 - d, px, 0));
    }
    bamw_add_cycle(&b, cycle);
  }
  std::string path = dir + "/walk.bam";
  write_bytes(path, bamw_build(b));
  return path;
}

struct Shot {
  BITMAP *bmp = nullptr;
  BITMAP *grad = nullptr;
  std::vector<uint8_t> user;
  ~Shot() {
    if (bmp) destroy_bitmap(bmp);
    if (grad) destroy_bitmap(grad);
  }
  int rgb(int x, int y) const {
    int c = getpixel(bmp, x, y);
    return (getr(c) << 16) | (getg(c) << 8) | getb(c);
  }
  /* shade of the shipped gradient library, as 24-bit rgb */
  int shade(int col, int row) const {
    int c = getpixel(grad, col, row);
    return (getr(c) << 16) | (getg(c) << 8) | getb(c);
  }
};

/* Start the viewer on `anim`, press the keys (as shot_key takes them), Esc,
   and read what it left. */
void run_keys(const std::string &anim, const std::vector<const char *> &keys, Shot *shot) {
  headless_allegro();
  VIEWER_S v;
  ASSERT_EQ(viewer_start(&v, {anim}), 0);
  ASSERT_EQ(viewer_wait_window(), 0);
  for (const char *k : keys) shot_key(v, k);
  viewer_send("Escape");
  std::string out;
  ASSERT_EQ(viewer_wait(&v, &out), 0) << out;
  std::string base = anim.substr(0, anim.size() - 4);
  shot->bmp = load_picture(base + "_screen.pcx", NULL);
  ASSERT_NE(shot->bmp, nullptr);
  ASSERT_EQ(shot->bmp->w, 800);
  ASSERT_EQ(shot->bmp->h, 600);
  shot->grad = load_picture(KAV_SOURCE "/data/pal32.bmp", NULL);
  ASSERT_NE(shot->grad, nullptr);
  shot->user = read_bytes(base + "_user.bin");
}

int recoloured(const Shot &s, int index, int row) {
  int c = s.shade((index - HAIR) * s.grad->w / 32, row);
  return screen_of_6bit((c >> 16) >> 2, ((c >> 8) & 255) >> 2, (c & 255) >> 2);
}

int user32(const std::vector<uint8_t> &u, int at) {
  return (int)(u[at] | (u[at + 1] << 8) | (u[at + 2] << 16) | ((uint32_t)u[at + 3] << 24));
}

const int WHITE = 0xffffff, BLACK = 0, RED = 0xff0000, GREEN = 0x00ff00;

TEST(Screen, FrameAtDoubleSizeOnThePivotInTheGradient) {
  std::string anim = fixture(scratch_dir());
  Shot s;
  run_keys(anim, {}, &s);
  /* frame 0 of direction 0: centre (3, 3), so its top-left is at 590 - 6, 500 - 6 */
  int vx = 590 - 6, vy = 500 - 6;
  const int grey = screen_of_6bit(GREY >> 2, GREY >> 2, GREY >> 2);
  for (int dy = 0; dy < 2; dy++)
    for (int dx = 0; dx < 2; dx++) {
      EXPECT_EQ(s.rgb(vx + dx, vy + dy), recoloured(s, HAIR, 0)) << "hair shade 0";
      EXPECT_EQ(s.rgb(vx + 2 + dx, vy + dy), grey);
      EXPECT_EQ(s.rgb(vx + 10 + dx, vy + dy), BLACK) << "index 0 stays black";
      EXPECT_EQ(s.rgb(vx + 2 * 4 + dx, vy + 2 + dy), recoloured(s, HAIR + 14, 0));
    }
  EXPECT_EQ(s.rgb(vx - 1, vy), BLACK);
  EXPECT_EQ(s.rgb(400, 500), WHITE) << "pivot cross shown";
  EXPECT_EQ(s.rgb(590, 260), WHITE);
  EXPECT_EQ(s.rgb(590, 500), WHITE) << "cross over the frame";
}

TEST(Screen, PivotCrossHiddenByPShownByTheNext) {
  std::string anim = fixture(scratch_dir());
  const struct { std::vector<const char *> keys; int shown; } cases[] = {
    {{"p"}, 0},
    {{"p", "p"}, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.keys.size()) + " x P");
    unlink((anim.substr(0, anim.size() - 4) + "_user.bin").c_str());  /* start shown */
    Shot s;
    run_keys(anim, c.keys, &s);
    const int cross = c.shown ? WHITE : BLACK;
    EXPECT_EQ(s.rgb(400, 500), cross);
    EXPECT_EQ(s.rgb(590, 260), cross);
    EXPECT_EQ(user32(s.user, 38), c.shown);
  }
}

/* Any pixel of the 8 x 8 cells of a text at (x, y) in the colour. */
int text_has(const Shot &s, int x, int y, int chars, int colour) {
  for (int j = 0; j < 8; j++)
    for (int i = 0; i < 8 * chars; i++)
      if (s.rgb(x + i, y + j) == colour) return 1;
  return 0;
}

TEST(Screen, LayerLabelFollowsItsKey) {
  std::string anim = fixture(scratch_dir());
  Shot on, off;
  run_keys(anim, {}, &on);
  EXPECT_TRUE(text_has(on, 100, 30, 12, GREEN));
  EXPECT_TRUE(text_has(on, 100, 50, 12, RED)) << "skin not used";
  run_keys(anim, {"F1"}, &off);  /* the user file brings back the state left */
  EXPECT_TRUE(text_has(off, 100, 30, 12, RED));
  EXPECT_FALSE(text_has(off, 100, 30, 12, GREEN));
  /* layer off: the frame shows the animation's own colours */
  EXPECT_EQ(off.rgb(584, 494), screen_of_6bit(40 >> 2, 0, 0));
  EXPECT_EQ(user32(off.user, 0), 0);
  /* the key of a layer the animation does not use does nothing */
  Shot unused;
  run_keys(anim, {"send:F2"}, &unused);
  EXPECT_TRUE(text_has(unused, 100, 50, 12, RED));
  EXPECT_FALSE(text_has(unused, 100, 50, 12, GREEN));
  EXPECT_EQ(user32(unused.user, 6), 0) << "skin stays off";
}

TEST(Screen, RowAndLayerFollowTheArrows) {
  std::string anim = fixture(scratch_dir());
  Shot s;
  run_keys(anim, {"Right", "Right", "Right", "Left"}, &s);
  ASSERT_EQ(s.user.size(), 42u);
  int row = (int16_t)(s.user[4] | (s.user[5] << 8));
  EXPECT_EQ(row, 2);
  EXPECT_EQ(s.rgb(584, 494), recoloured(s, HAIR, 2)) << "frame in row 2";
  int rows = s.grad->h, row_h = 600 / rows, row_top = (600 - rows * row_h) / 2;
  int marker_y = ((2 * row + 1) * row_h + 2 * row_top - 2) / 2 - 2;
  EXPECT_TRUE(text_has(s, 7, marker_y, 1, WHITE)) << "row marker";
  int old_y = ((2 * 0 + 1) * row_h + 2 * row_top - 2) / 2 - 2;
  if (old_y + 8 <= marker_y) {
    EXPECT_FALSE(text_has(s, 7, old_y, 1, WHITE)) << "old marker erased";
  }
  for (int i = 0; i < s.grad->w; i++)
    EXPECT_EQ(s.rgb(200 + i, 33), s.shade(i, 2)) << "row strip column " << i;
  /* the row's number beside the strip, as the built-in font prints "%3i" */
  BITMAP *want = create_bitmap_ex(32, 24, 8);
  textprintf_ex(want, font, 0, 0, makecol32(255, 255, 255), makecol32(0, 0, 0), "%3i", row);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 24; x++) {
      int c = getpixel(want, x, y);
      EXPECT_EQ(s.rgb(s.grad->w + 206 + x, 30 + y), (getr32(c) << 16) | (getg32(c) << 8) | getb32(c))
          << "gradient number at " << x << "," << y;
    }
  destroy_bitmap(want);
  /* highlight frame on layer 1 */
  EXPECT_EQ(s.rgb(98, 28), WHITE);
  EXPECT_EQ(s.rgb(196, 38), WHITE);

  Shot down;
  run_keys(anim, {"Down", "Down"}, &down);
  EXPECT_EQ(down.rgb(98, 28), BLACK) << "old frame erased";
  EXPECT_EQ(down.rgb(98, 68), WHITE);
  EXPECT_EQ(down.rgb(196, 78), WHITE);
}

TEST(Screen, FramesAndDirectionsWrap) {
  std::string anim = fixture(scratch_dir());
  struct Case { std::vector<const char *> keys; int dir, frame; } cases[] = {
    {{"Next", "Next", "Next"}, 0, 0},   /* last frame wraps to 0 */
    {{"Prior"}, 0, 2},                 /* frame 0 wraps to the last */
    {{"End"}, 1, 1},                   /* frame 2 does not exist in direction 1 */
    {{"End"}, 0, 1},                   /* last direction wraps to 0 */
    {{"Home"}, 1, 1},                  /* direction 0 wraps to the last */
  };
  for (const Case &c : cases) {
    Shot s;
    run_keys(anim, c.keys, &s);
    ASSERT_EQ(s.user.size(), 42u);
    EXPECT_EQ(user32(s.user, 30), c.dir) << c.keys[0];
    EXPECT_EQ(user32(s.user, 34), c.frame) << c.keys[0];
    /* the frame shown: pixel (0, 0) is hair entry HAIR + frame + 3 * dir */
    int vy = 500 - 2 * (3 - c.dir);
    EXPECT_EQ(s.rgb(584, vy), recoloured(s, HAIR + c.frame + 3 * c.dir, 0)) << c.keys[0];
  }
}

}  // namespace
