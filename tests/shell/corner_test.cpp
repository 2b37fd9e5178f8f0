/*
** The corner's words and the folder walk of N and B: where am I for every
** kind of position, and the order in which other animations are tried.
*/
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "export/export.h"
#include "shell/shell.h"
#include "support/headless.h"

namespace {

/* Direction 0: three 6 x 4 entries centred at (3, 3 - f); direction 1 empty. */
BAM_ANIMATION_S *two_directions(int with_cycles) {
  BAMW_S b = bamw_new();
  std::vector<int> cycle;
  for (int f = 0; f < 3; f++) cycle.push_back(bamw_add_entry(&b, 6, 4, 3, 3 - f, BYTES(24, 9), 1));
  if (with_cycles) {
    bamw_add_cycle(&b, cycle);
    bamw_add_cycle(&b, {});
  }
  BYTES bytes = bamw_build(b);
  return decode_bam(bytes.data(), (int32_t)bytes.size());
}

/* Direction d of `counts[d]` 1 x 1 frames. */
BAM_ANIMATION_S *counted(const std::vector<int> &counts) {
  BAMW_S b = bamw_new();
  int entry = bamw_add_entry(&b, 1, 1, 0, 0, BYTES{9}, 1);
  for (int n : counts) bamw_add_cycle(&b, std::vector<int>((size_t)n, entry));
  BYTES bytes = bamw_build(b);
  return decode_bam(bytes.data(), (int32_t)bytes.size());
}

TEST(Corner, StatusSaysWhereTheViewIs) {
  headless_allegro();
  BAM_ANIMATION_S *bam = two_directions(1), *bare = two_directions(0);
  std::vector<int> sixteen(16, 8);
  sixteen[5] = 120;
  BAM_ANIMATION_S *wide = counted(sixteen), *huge = counted({1000, 3});
  for (BAM_ANIMATION_S *b : {bam, bare, wide, huge}) ASSERT_NE(b, nullptr);
  const struct { BAM_ANIMATION_S *bam; int dir, frame, playing, fps, zoom, chars; const char *l1, *l2; }
  cases[] = {
    {bam, 0, 1, 0, 15, 2, 40, "dir 0/2  frame 1/3  pause 15 fps  2x", "entry 1: 6 x 4, centre 3,2"},
    {bam, 0, 2, -1, 60, 4, 40, "dir 0/2  frame 2/3  play  60 fps  4x", "entry 2: 6 x 4, centre 3,1"},
    {bam, 1, 0, 0, 5, 1, 40, "dir 1/2  frame -/0  pause  5 fps  1x", "no frame entry"},
    {bare, 0, 0, 0, 15, 2, 40, "dir -/0  frame -/0  pause 15 fps  2x", "no frame entry"},
    /* fields as wide as the widest direction and frame numbers need */
    {wide, 0, 0, 0, 15, 2, 40, "dir  0/16 frame   0/8   pause 15 fps 2x", "entry 0: 1 x 1, centre 0,0"},
    {wide, 5, 119, -1, 1, 3, 40, "dir  5/16 frame 119/120 play   1 fps 3x", "entry 0: 1 x 1, centre 0,0"},
    {wide, 15, 7, 0, 30, 2, 40, "dir 15/16 frame   7/8   pause 30 fps 2x", "entry 0: 1 x 1, centre 0,0"},
    /* a line too long for the corner keeps its form, cut at its end */
    {huge, 1, 2, 0, 15, 2, 40, "dir 1/2 frame    2/3    pause 15 fps 2x", "entry 0: 1 x 1, centre 0,0"},
    /* a narrower corner (a wide library) takes the closer form */
    {bam, 0, 0, 0, 5, 2, 35, "dir 0/2 frame 0/3 pause  5 fps 2x", "entry 0: 6 x 4, centre 3,3"},
  };
  for (const auto &c : cases) {
    VIEW_S v;
    init_view(&v);
    v.choice.dir = c.dir;
    v.choice.frame = c.frame;
    v.play.playing = c.playing;
    v.play.fps = c.fps;
    v.zoom = c.zoom;
    char lines[STATUS_LINES][STATUS_SIZE];
    status_lines(&v, c.bam, c.chars, lines);
    EXPECT_STREQ(lines[0], c.l1);
    EXPECT_STREQ(lines[1], c.l2);
  }
  for (BAM_ANIMATION_S *b : {bam, bare, wide, huge}) free_bam(b);
}

TEST(Corner, LeftEdgeClearsAWideLibrarysMarkers) {
  /* "<" stands at shades + 17 and is 8 wide */
  EXPECT_EQ(shell_corner_left(32), 64);
  EXPECT_EQ(shell_corner_left(39), 64);
  EXPECT_EQ(shell_corner_left(40), 65);
  EXPECT_EQ(shell_corner_left(200), 225);
}

TEST(Notes, LinesScrollAndKeepTheirEnd) {
  NOTES_S n = NOTES_S();
  notes_add(&n, "one\ntwo\n\nthree\n");
  EXPECT_STREQ(n.line[0], "two");
  EXPECT_STREQ(n.line[1], "three");
  int serial = n.serial;
  notes_clear(&n);
  EXPECT_STREQ(n.line[1], "");
  EXPECT_NE(n.serial, serial);
  EXPECT_STREQ(text_tail("read_file_in_mem() : can't open a.bam", 12), "t open a.bam");
  EXPECT_STREQ(text_tail("short", 40), "short");
}

TEST(Notes, LongNamesCutInTheirMiddle) {
  const struct { const char *name; int chars; const char *shown; } cases[] = {
    {"olscrl.bam", 10, "olscrl.bam"},
    {"olscrl.bam", 40, "olscrl.bam"},
    {"gemrb__6cdf09bb__cursors.bam", 20, "gemrb__6c...sors.bam"},
    {"zz_a_rather_long_animation_name_for_a_test.bam", 31, "zz_a_rather_lo...for_a_test.bam"},
    {"gemrb__6cdf09bb__cursors_and_more.bam", 14, "gemrb_...e.bam"},
    {"olscrl.bam", 9, "ol....bam"},
    {"noextension_at_all_here", 10, "noex...ere"},
    {"abcdefgh.bamc", 8, "a...bamc"},  /* no room for all of a long extension */
    {"abcdef", 3, "abc"},
  };
  for (const auto &c : cases) EXPECT_EQ(shell_cut_middle(c.name, c.chars), c.shown) << c.name;
}

TEST(Files, OrderOfTriesWrapsAndLeavesTheCurrentOut) {
  const std::vector<std::string> names = {"a.bam", "b.bam", "c.bam"};
  const struct { const char *current; int step; std::vector<std::string> order; } cases[] = {
    {"b.bam", 1, {"c.bam", "a.bam"}},
    {"b.bam", -1, {"a.bam", "c.bam"}},
    {"c.bam", 1, {"a.bam", "b.bam"}},
    {"a.bam", -1, {"c.bam", "b.bam"}},
    {"bb.bam", 1, {"c.bam", "a.bam", "b.bam"}},  /* a name the walk does not list */
    {"bb.bam", -1, {"b.bam", "a.bam", "c.bam"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(shell_switch_order(names, c.current, c.step), c.order) << c.current << " " << c.step;
  EXPECT_TRUE(shell_switch_order({"a.bam"}, "a.bam", 1).empty());
}

}  // namespace
