/*
** Frame export: every written PCX read back pixel by pixel and palette
** entry by entry, the pivot image, the index rules, the file set.
*/
#include <unistd.h>
#include <sys/stat.h>
#include "export_fixture.h"

namespace {

typedef std::vector<std::vector<int>> CANVAS;  /* [y][x] palette indexes */

/* Indexes and palette of a written 8-bit PCX against what was meant. */
void expect_pcx(const std::string &path, const CANVAS &want, const RGB *pal) {
  SCOPED_TRACE(path);
  PALETTE got_pal;
  BITMAP *got = load_pcx_as_stored(path, got_pal);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(bitmap_color_depth(got), 8);
  ASSERT_EQ(got->h, (int)want.size());
  ASSERT_EQ(got->w, (int)want[0].size());
  for (int y = 0; y < got->h; y++)
    for (int x = 0; x < got->w; x++)
      EXPECT_EQ(getpixel(got, x, y), want[y][x]) << "at " << x << ", " << y;
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(got_pal[i].r, pal[i].r) << "entry " << i;
    EXPECT_EQ(got_pal[i].g, pal[i].g) << "entry " << i;
    EXPECT_EQ(got_pal[i].b, pal[i].b) << "entry " << i;
  }
  destroy_bitmap(got);
}

void set_rgb(BAMW_S *b, int i, int r, int g, int bl) {
  b->pal[i][0] = (uint8_t)r;
  b->pal[i][1] = (uint8_t)g;
  b->pal[i][2] = (uint8_t)bl;
}

struct PICTURE_S {
  int w, h, cx, cy;
  BYTES pixels;
};

/* The picture on a canvas of w x h whose pivot is at (px, py). */
void place(CANVAS *c, const PICTURE_S &p, int px, int py) {
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) (*c)[py - p.cy + y][px - p.cx + x] = p.pixels[y * p.w + x];
}

class FrameExport : public ExportTest {};

/* Entry 0 raw 3 x 2 centred (1, 1); entry 1 run-length 2 x 3 centred
   (-2, 0) with clear pixels; entry 2 has no picture. Box (-1, -1) 5 x 5.
   Green at 0 (clear colour) and at 200 (background), black at 5 and 9. */
TEST_F(FrameExport, FramesOnTheBoxWithTheCurrentPalette) {
  const PICTURE_S e0 = {3, 2, 1, 1, {10, 11, 12, 13, 14, 15}};
  const PICTURE_S e1 = {2, 3, -2, 0, {0, 21, 22, 0, 24, 25}};
  BAMW_S b = bamw_new();
  set_rgb(&b, 200, 0, 255, 0);
  set_rgb(&b, 5, 0, 0, 0);
  set_rgb(&b, 9, 0, 0, 0);
  bamw_add_entry(&b, e0.w, e0.h, e0.cx, e0.cy, e0.pixels, 1);
  bamw_add_entry(&b, e1.w, e1.h, e1.cx, e1.cy, e1.pixels, 0);
  bamw_add_entry(&b, 0, 4, 0, 0, BYTES{}, 1);
  bamw_add_cycle(&b, {0, 2, 1});
  bamw_add_cycle(&b, {});
  bamw_add_cycle(&b, {1});
  std::string dir = scratch_dir();
  std::string anim = dir + "/w.bam";
  BAM_ANIMATION_S *bam = load(b, anim);
  ASSERT_NE(bam, nullptr);
  ASSERT_EQ(bam->anim->w, 5);
  ASSERT_EQ(bam->anim->h, 5);
  /* recoloured since loading: the files carry pal as it is now */
  bam->pal[10].r = 63; bam->pal[10].g = 0; bam->pal[10].b = 0;
  bam->pal[21].r = 1; bam->pal[21].g = 2; bam->pal[21].b = 3;

  std::string out = capture_messages([&] { EXPECT_EQ(kav_pcx_save(anim.c_str(), bam, nullptr), 0); });
  EXPECT_EQ(out, "");
  /* frame 1 of direction 0 has no picture and leaves a gap in the numbers */
  EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"w.bam", "w_d000_f000.pcx",
                                                         "w_d000_f002.pcx", "w_d002_f000.pcx",
                                                         "w_pivot.pcx"}));
  const CANVAS blank(5, std::vector<int>(5, 200));
  CANVAS c0 = blank, c1 = blank, pivot = blank;
  place(&c0, e0, 1, 1);
  place(&c1, e1, 1, 1);  /* clear pixels copied as index 0, not background */
  for (int i = 0; i < 5; i++) pivot[1][i] = pivot[i][1] = 9;
  expect_pcx(dir + "/w_d000_f000.pcx", c0, bam->pal);
  expect_pcx(dir + "/w_d000_f002.pcx", c1, bam->pal);
  expect_pcx(dir + "/w_d002_f000.pcx", c1, bam->pal);
  expect_pcx(dir + "/w_pivot.pcx", pivot, bam->pal);
}

/* The pivot lines where the pivot falls on the canvas, and not otherwise. */
TEST_F(FrameExport, PivotLinesOnlyInsideTheBox) {
  const struct {
    const char *name;
    int w, h, cx, cy;
    int line_y, line_x;  /* -1: the line is off the canvas */
  } cases[] = {
    {"inside", 4, 3, 2, 1, 1, 2},
    {"left corner", 4, 3, 0, 0, 0, 0},
    {"pivot right of the box", 4, 3, 4, 1, 1, -1},
    {"pivot below the box", 4, 3, 1, 3, -1, 1},
    {"pivot above and left", 2, 2, -3, -3, -1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    BAMW_S b = bamw_new();
    bamw_add_entry(&b, c.w, c.h, c.cx, c.cy, BYTES((size_t)(c.w * c.h), 7), 1);
    bamw_add_cycle(&b, {0});
    std::string dir = scratch_dir();
    BAM_ANIMATION_S *bam = load(b);
    ASSERT_NE(bam, nullptr);
    ASSERT_EQ(kav_pcx_save((dir + "/p.bam").c_str(), bam, nullptr), 0);
    CANVAS want(c.h, std::vector<int>(c.w, 0));
    for (int x = 0; c.line_y >= 0 && x < c.w; x++) want[c.line_y][x] = 1;
    for (int y = 0; c.line_x >= 0 && y < c.h; y++) want[y][c.line_x] = 1;
    expect_pcx(dir + "/p_pivot.pcx", want, bam->pal);
  }
}

TEST(ExportIndexes, LastGreenAndLastBlackUnlessTheyMeet) {
  const struct {
    const char *name;
    std::vector<int> greens, blacks;
    int background, line;
  } cases[] = {
    {"neither", {}, {}, 0, 1},
    {"green 0, black 1", {0}, {1}, 0, 1},
    {"black only at 0", {}, {0}, 0, 1},
    {"green only at 1", {1}, {}, 0, 1},
    {"green 1, black 0", {1}, {0}, 1, 0},
    {"several greens: the last", {3, 7}, {5}, 7, 5},
    {"several blacks: the last", {4}, {2, 8}, 4, 8},
    {"green at 200 only", {200}, {}, 200, 1},
    {"black at 255 only", {}, {255}, 0, 255},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    BAM_PAL_ENTRY_S pal[256];
    for (int i = 0; i < 256; i++) pal[i] = {100, 100, 100, 0};
    pal[20] = {0, 254, 0, 0};  /* near misses count for nothing */
    pal[21] = {1, 255, 0, 0};
    pal[22] = {0, 0, 1, 0};
    for (int i : c.greens) pal[i] = {0, 255, 0, 3};  /* the tag is ignored */
    for (int i : c.blacks) pal[i] = {0, 0, 0, 2};
    BAM_ANIMATION_S bam = {1, pal, nullptr, nullptr, 0, 0};
    int background = -1, line = -1;
    export_indexes(&bam, &background, &line);
    EXPECT_EQ(background, c.background);
    EXPECT_EQ(line, c.line);
  }
}

TEST_F(FrameExport, TwoDirectionsOfThreeFramesGiveSevenFiles) {
  BAMW_S b = bamw_new();
  for (int i = 0; i < 3; i++) bamw_add_entry(&b, 1 + i, 2, 0, 0, BYTES((size_t)(2 + 2 * i), 4), 1);
  bamw_add_cycle(&b, {0, 1, 2});
  bamw_add_cycle(&b, {2, 2, 0});  /* a repeated entry still gets its own file */
  std::string dir = scratch_dir();
  std::string anim = dir + "/walk.bam";
  BAM_ANIMATION_S *bam = load(b, anim);
  ASSERT_NE(bam, nullptr);
  kav_pcx_save(anim.c_str(), bam, nullptr);
  EXPECT_EQ(folder_names(dir),
            (std::vector<std::string>{"walk.bam", "walk_d000_f000.pcx", "walk_d000_f001.pcx",
                                      "walk_d000_f002.pcx", "walk_d001_f000.pcx",
                                      "walk_d001_f001.pcx", "walk_d001_f002.pcx",
                                      "walk_pivot.pcx"}));
  /* "walk.bamc" keeps its whole name as the stem */
  kav_pcx_save((dir + "/walk.bamc").c_str(), bam, nullptr);
  EXPECT_TRUE(file_exists(dir + "/walk.bamc_d001_f002.pcx"));
  EXPECT_TRUE(file_exists(dir + "/walk.bamc_pivot.pcx"));
}

/* A link under a frame's name is replaced, never followed; the animation
   under the pivot's name (a hard link) is refused, and the export says how
   far it came. */
TEST_F(FrameExport, LinkReplacedAnimationRefused) {
  UNIX_ONLY("no symbolic links under Wine");
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 2, 2, 0, 0, BYTES{1, 2, 3, 4}, 1);
  bamw_add_cycle(&b, {0});
  std::string dir = scratch_dir();
  std::string anim = dir + "/w.pcx";
  BAM_ANIMATION_S *bam = load(b, anim);
  ASSERT_NE(bam, nullptr);
  const BYTES before = read_bytes(anim);
  ASSERT_EQ(symlink("w.pcx", (dir + "/w_d000_f000.pcx").c_str()), 0);
  ASSERT_EQ(link(anim.c_str(), (dir + "/w_pivot.pcx").c_str()), 0);
  int rc = 0;
  std::string out = capture_messages([&] { rc = kav_pcx_save(anim.c_str(), bam, nullptr); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, dir + "/w_pivot.pcx not written : it is the animation file\n"
                 "kav_pcx_save() : 1 of 2 images written\n");
  EXPECT_EQ(read_bytes(anim), before);
  struct stat st;
  ASSERT_EQ(lstat((dir + "/w_d000_f000.pcx").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

/* The first image not written ends the export: nothing after it is tried. */
TEST_F(FrameExport, FirstFailureEndsTheExport) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 2, 2, 0, 0, BYTES{1, 2, 3, 4}, 1);
  bamw_add_cycle(&b, {0, 0, 0});
  std::string dir = scratch_dir();
  BAM_ANIMATION_S *bam = load(b);
  ASSERT_NE(bam, nullptr);
  ASSERT_EQ(mkdir((dir + "/w_d000_f001.pcx").c_str(), 0755), 0);
  int rc = 0;
  std::string out = capture_messages([&] { rc = kav_pcx_save((dir + "/w.bam").c_str(), bam, nullptr); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, "can't write " + dir + "/w_d000_f001.pcx : not a regular file\n"
                 "kav_pcx_save() : 1 of 4 images written\n");
  EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"w_d000_f000.pcx", "w_d000_f001.pcx"}));
}

/* A frame whose size is below 1 in both ways gives a box no canvas can have. */
BAMW_S negative_box(void) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, -3, -2, 0, 0, BYTES{}, 1);
  bamw_add_cycle(&b, {0});
  return b;
}

TEST_F(FrameExport, NoCanvasNoFiles) {
  std::string dir = scratch_dir();
  BAM_ANIMATION_S *bam = load(negative_box());
  ASSERT_NE(bam, nullptr);
  ASSERT_EQ(bam->anim->w, -3);
  std::string anim = dir + "/n.bam";
  int rc = 0;
  std::string out = capture_messages([&] { rc = kav_pcx_save(anim.c_str(), bam, nullptr); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, "kav_pcx_save() ERROR :can't create a bitmap of -3 * -2 pixels\n");
  EXPECT_TRUE(folder_names(dir).empty());
  /* no animation: nothing at all */
  BAM_ANIMATION_S empty = {0, nullptr, nullptr, nullptr, 0, 0};
  out = capture_messages([&] {
    kav_pcx_save(anim.c_str(), nullptr, nullptr);
    kav_pcx_save(anim.c_str(), &empty, nullptr);
  });
  EXPECT_EQ(out, "");
  EXPECT_TRUE(folder_names(dir).empty());
}

/* Boxes S writes nothing for, each after one line and with nothing on
   disk: no directions, only 0 x 0 entries, or frames whose images would
   pass the pixel limit in all (8192 x 8192, four frames and the pivot). */
TEST_F(FrameExport, EmptyOrOverLimitBoxWritesNothing) {
  BAMW_S none = bamw_new();  /* a frame entry, but no cycle shows it */
  bamw_add_entry(&none, 2, 2, 0, 0, BYTES{1, 2, 3, 4}, 1);
  BAMW_S zero = bamw_new();
  bamw_add_entry(&zero, 0, 0, 0, 0, BYTES{}, 1);
  bamw_add_cycle(&zero, {0, 0});
  BAMW_S big = bamw_new();
  bamw_add_entry(&big, 1, 1, 0, 0, BYTES{5}, 1);
  bamw_add_entry(&big, 1, 1, -8191, -8191, BYTES{6}, 1);
  bamw_add_cycle(&big, {0, 1, 0, 1});
  const std::string empty = "kav_pcx_save() : nothing to draw: the animation's box is empty, "
                            "0 images written\n";
  struct { BAMW_S b; std::string line; } rows[] = {
    {none, empty},
    {zero, empty},
    {big, "kav_pcx_save() : the animation's box is 8192 x 8192 pixels: its 5 images come to "
          "335544320 pixels, over the limit of 268435456; 0 images written\n"},
  };
  for (auto &row : rows) {
    std::string dir = scratch_dir();
    BAM_ANIMATION_S *bam = load(row.b);
    ASSERT_NE(bam, nullptr);
    EXPORT_COUNT_S count = {-1, -1, 0};
    int rc = 0;
    std::string out = capture_messages([&] { rc = kav_pcx_save((dir + "/e.bam").c_str(), bam, &count); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out, row.line);
    EXPECT_EQ(count.written, 0);
    EXPECT_TRUE(folder_names(dir).empty());
  }
}

/* Two 1 x 1 frames 65536 apart both ways: a canvas of 2^32 pixels, which
   Allegro's int sizing would take for 0 bytes. */
TEST_F(FrameExport, CanvasTooLargeForAllegroIsNoCanvas) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 1, 1, 32767, 32767, BYTES{5}, 1);
  bamw_add_entry(&b, 1, 1, -32768, -32768, BYTES{6}, 1);
  bamw_add_cycle(&b, {0, 1});
  BAM_ANIMATION_S *bam = load(b);
  ASSERT_NE(bam, nullptr);
  std::string dir = scratch_dir();
  std::string anim = dir + "/far.bam";
  int rc = 0;
  std::string out = capture_messages([&] { rc = kav_pcx_save(anim.c_str(), bam, nullptr); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, "kav_pcx_save() ERROR :can't create a bitmap of 65536 * 65536 pixels\n");
  EXPECT_TRUE(folder_names(dir).empty());
}

/* No canvas is a failure the caller is told of, nothing written. */
TEST_F(FrameExport, NoCanvasIsToldToTheCaller) {
  BAM_ANIMATION_S *bam = load(negative_box());
  ASSERT_NE(bam, nullptr);
  std::string dir = scratch_dir(), anim = dir + "/n.bam";
  EXPORT_COUNT_S count;
  int rc = 0;
  capture_messages([&] { rc = kav_pcx_save(anim.c_str(), bam, &count); });
  EXPECT_EQ(rc, -1);
  EXPECT_NE(count.no_canvas, 0);
  EXPECT_EQ(count.written, 0);
  EXPECT_TRUE(folder_names(dir).empty());
}

}  // namespace
