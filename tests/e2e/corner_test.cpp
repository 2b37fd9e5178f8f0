/*
** The corner end to end: where am I follows Page Down, Page Up, End and
** Home, its labels standing still whatever the numbers; playback moves the
** frame and Space stops it; + and - step the rate;
** the palette grid shows the recoloured palette with its marks; --help and
** --version answer without a window.
*/
#include <gtest/gtest.h>
#include "bam_write.h"
#include "e2e/shot.h"
#include "layers/layers.h"
#include "shell/layout.h"
#include "support/headless.h"

namespace {

const std::string SAMPLE = KAV_SOURCE "/samples/sample.bam";

TEST(Corner, NumbersFollowTheFrameAndDirectionKeys) {
  /* the sample: 4 directions of 8 frames, entries 8d + f of 32 x 56 centred at 16,54 */
  const struct { KEYS keys; const char *l1, *l2; } cases[] = {
    {{}, "dir 0/4  frame 0/8  pause 15 fps  2x", "entry 0: 32 x 56, centre 16,54"},
    {{"Next"}, "dir 0/4  frame 1/8  pause 15 fps  2x", "entry 1: 32 x 56, centre 16,54"},
    {{"Next", "Next", "End"}, "dir 1/4  frame 2/8  pause 15 fps  2x", "entry 10: 32 x 56, centre 16,54"},
    {{"Prior", "Home"}, "dir 3/4  frame 7/8  pause 15 fps  2x", "entry 31: 32 x 56, centre 16,54"},
    {{"End", "End", "End", "End", "Next"}, "dir 0/4  frame 1/8  pause 15 fps  2x", "entry 1: 32 x 56, centre 16,54"},
  };
  for (const auto &c : cases) {
    SHOT_S s;
    shot_run(scratch_sample(), c.keys, &s);
    if (!s.bmp) continue;
    EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, STATUS_Y, c.l1, SHOT_WHITE)) << c.l1;
    EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, STATUS_Y + CORNER_PITCH, c.l2, SHOT_WHITE)) << c.l2;
  }
}

TEST(Corner, NumbersOnTheCorpusCreature) {
  std::string creature = corpus_file("CHMB1G11.BAM");
  if (creature.empty()) GTEST_SKIP() << "no corpus";
  std::string anim = scratch_dir() + "/CHMB1G11.BAM";
  write_bytes(anim, read_bytes(creature));
  SHOT_S s;
  shot_run(anim, {"Next", "End", "c"}, &s);
  ASSERT_NE(s.bmp, nullptr);
  EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, STATUS_Y, "dir 1/9  frame  1/10  pause 15 fps  2x", SHOT_WHITE));
  EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, STATUS_Y + CORNER_PITCH, "entry 11: 44 x 71, centre 22,60",
                         SHOT_WHITE));
}

TEST(Corner, AnEmptyDirectionSaysSo) {
  BAMW_S b = bamw_new();
  bamw_add_cycle(&b, {bamw_add_entry(&b, 2, 2, 1, 1, BYTES{5, 5, 5, 5}, 1)});
  bamw_add_cycle(&b, {});
  std::string anim = scratch_dir() + "/empty.bam";
  write_bytes(anim, bamw_build(b));
  SHOT_S s;
  shot_run(anim, {"End"}, &s);
  ASSERT_NE(s.bmp, nullptr);
  EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, STATUS_Y, "dir 1/2  frame -/0  pause 15 fps  2x", SHOT_WHITE));
  EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, STATUS_Y + CORNER_PITCH, "no frame entry", SHOT_WHITE));
}

TEST(Corner, RateStepsOncePerPressShiftIgnored) {
  const struct { KEYS keys; int fps; } cases[] = {
    {{"equal"}, 20}, {{"plus"}, 20}, {{"KP_Add", "KP_Add"}, 30}, {{"minus"}, 10},
    /* at 1 a second the last two change nothing */
    {{"KP_Subtract", "minus", "minus", "minus", "send:minus", "send:minus"}, 1},
  };
  for (const auto &c : cases) {
    SHOT_S s;
    shot_run(scratch_sample(), c.keys, &s);
    if (!s.bmp) continue;
    char line[64];
    snprintf(line, sizeof line, "dir 0/4  frame 0/8  pause %2i fps  2x", c.fps);
    EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, STATUS_Y, line, SHOT_WHITE)) << line;
  }
}

/* 200 frames of 2 x 2, entry f's pixels all 1 + f % 250. */
std::string long_direction(void) {
  BAMW_S b = bamw_new();
  std::vector<int> cycle;
  for (int f = 0; f < 200; f++) {
    uint8_t px = (uint8_t)(1 + f % 250);
    cycle.push_back(bamw_add_entry(&b, 2, 2, 1, 1, BYTES{px, px, px, px}, 1));
  }
  bamw_add_cycle(&b, cycle);
  std::string path = scratch_dir() + "/long.bam";
  write_bytes(path, bamw_build(b));
  return path;
}

/* The frame Esc saved: the user file's, the frame snapshot's and the one the
   status names are the same. */
int saved_frame(const SHOT_S &s, const std::string &anim, const char *state) {
  int frame = user_field(s.user, 34);
  set_color_conversion(COLORCONV_NONE);
  BITMAP *snap = load_picture(anim.substr(0, anim.size() - 4) + ".pcx", NULL);
  set_color_conversion(COLORCONV_TOTAL);
  EXPECT_NE(snap, nullptr);
  if (snap) {
    EXPECT_EQ(snap->line[0][0], 1 + frame % 250) << "frame snapshot";
    destroy_bitmap(snap);
  }
  char line[64];
  snprintf(line, sizeof line, "dir 0/1  frame %3i/200  %s 15 fps  2x", frame, state);
  EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, STATUS_Y, line, SHOT_WHITE)) << line;
  return frame;
}

TEST(Corner, PlaybackMovesTheFrameAndSpaceStopsIt) {
  std::string anim = long_direction();
  SHOT_S playing;
  shot_run(anim, {"space", "moved"}, &playing);
  ASSERT_NE(playing.bmp, nullptr);
  EXPECT_GT(saved_frame(playing, anim, "play "), 0) << "it moved on";

  /* the user file brought it back where it was; play on, then pause */
  SHOT_S paused;
  shot_run(anim, {"space", "moved", "send:space", "shows:pause"}, &paused);
  ASSERT_NE(paused.bmp, nullptr);
  int stopped = saved_frame(paused, anim, "pause");
  EXPECT_NE(stopped, user_field(playing.user, 34)) << "it moved on from there";

  /* Page Down pauses and steps from the frame shown */
  SHOT_S stepped;
  shot_run(anim, {"Next"}, &stepped);
  ASSERT_NE(stepped.bmp, nullptr);
  EXPECT_EQ(saved_frame(stepped, anim, "pause"), (stopped + 1) % 200);
}

/* 16 directions: direction 0 of 120 frames, the others of 8; 2 x 2 entries. */
std::string sixteen_directions(void) {
  BAMW_S b = bamw_new();
  std::vector<int> entries;
  for (int f = 0; f < 120; f++) {
    uint8_t px = (uint8_t)(1 + f);
    entries.push_back(bamw_add_entry(&b, 2, 2, 1, 1, BYTES{px, px, px, px}, 1));
  }
  bamw_add_cycle(&b, entries);
  for (int d = 1; d < 16; d++)
    bamw_add_cycle(&b, std::vector<int>(entries.begin() + d, entries.begin() + d + 8));
  std::string path = scratch_dir() + "/sixteen.bam";
  write_bytes(path, bamw_build(b));
  return path;
}

TEST(Corner, LabelsStandStillWhileSteppingAndPlaying) {
  /* "" : playing, the frame the one Esc saved */
  const struct { KEYS keys; const char *line; } cases[] = {
    {{}, "dir  0/16 frame   0/120 pause 15 fps 2x"},
    {KEYS(12, "Next"), "dir  0/16 frame  12/120 pause 15 fps 2x"},
    {{"Prior"}, "dir  0/16 frame 119/120 pause 15 fps 2x"},
    {KEYS(3, "End"), "dir  3/16 frame   0/8   pause 15 fps 2x"},
    {{"Home", "Prior"}, "dir 15/16 frame   7/8   pause 15 fps 2x"},
    {{"equal", "equal", "equal", "send:equal"}, "dir  0/16 frame   0/120 pause 60 fps 2x"},
    {{"minus", "minus", "minus", "minus"}, "dir  0/16 frame   0/120 pause  1 fps 2x"},
    {{"space", "moved"}, ""},
    /* while it plays the frame moves too: the rate is waited for */
    {{"Home", "space", "send:equal", "shows:20 fps", "send:equal", "shows:30 fps", "moved"}, ""},
  };
  const struct { int col; const char *label; } labels[] = {
    {0, "dir "}, {9, " frame "}, {23, " "}, {29, " "}, {32, " fps "},
  };
  for (const auto &c : cases) {
    SHOT_S s;
    std::string anim = sixteen_directions();
    shot_run(anim, c.keys, &s);
    if (!s.bmp) continue;
    char line[64];
    snprintf(line, sizeof line, "%s", c.line);
    int dir = user_field(s.user, 30), frame = user_field(s.user, 34);
    if (!*c.line)
      snprintf(line, sizeof line, "dir %2i/16 frame %3i/%-3i play  %2i fps 2x", dir, frame,
               dir ? 8 : 120, dir ? 30 : 15);
    EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, STATUS_Y, line, SHOT_WHITE)) << line;
    for (const auto &l : labels)
      EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT + 8 * l.col, STATUS_Y, l.label, SHOT_WHITE)) << line;
  }
}

TEST(Corner, PaletteGridHoldsTheRecolouredPalette) {
  /* hair ramp at 2..33 (recoloured with gradient row 0), greys elsewhere */
  BAMW_S b = bamw_new();
  for (int k = 0; k < 32; k++) {
    b.pal[2 + k][0] = (uint8_t)(40 + 6 * k);
    b.pal[2 + k][1] = b.pal[2 + k][2] = 0;
  }
  BYTES px(16);
  for (int i = 0; i < 16; i++) px[i] = (uint8_t)(2 + i);
  bamw_add_cycle(&b, {bamw_add_entry(&b, 4, 4, 2, 2, px, 1)});
  std::string anim = scratch_dir() + "/grid.bam";
  write_bytes(anim, bamw_build(b));
  SHOT_S s;
  shot_run(anim, {"c"}, &s);
  ASSERT_NE(s.bmp, nullptr);
  BITMAP *grad = load_picture(KAV_SOURCE "/data/pal32.bmp", NULL);
  ASSERT_NE(grad, nullptr);
  for (int i = 0; i < 256; i++) {
    int x = CORNER_LEFT + (i % 16) * GRID_CELL, y = GRID_Y + (i / 16) * GRID_CELL;
    int want;
    if (i >= 2 && i < 34) {
      int c = getpixel(grad, (i - 2) * grad->w / 32, 0);
      want = screen_of_6bit(getr(c) >> 2, getg(c) >> 2, getb(c) >> 2);
    } else {
      want = screen_of_6bit(b.pal[i][0] >> 2, b.pal[i][1] >> 2, b.pal[i][2] >> 2);
    }
    for (int dy = 0; dy < GRID_CELL - 1; dy++)
      for (int dx = 0; dx < GRID_CELL - 1; dx++)
        ASSERT_EQ(shot_rgb(s.bmp, x + dx, y + dy), want) << "entry " << i;
    /* below: the current layer's (hair) entries; right: the clear colour */
    int hair = classify_colour(b.pal[i][0], b.pal[i][1], b.pal[i][2]) == 1 && i > 0;
    EXPECT_EQ(hair, i >= 2 && i < 34) << "entry " << i;
    EXPECT_EQ(shot_rgb(s.bmp, x, y + GRID_CELL - 1), hair ? SHOT_WHITE : SHOT_BLACK) << "entry " << i;
    EXPECT_EQ(shot_rgb(s.bmp, x + GRID_CELL - 1, y), i == 0 ? SHOT_WHITE : SHOT_BLACK) << "entry " << i;
  }
  destroy_bitmap(grad);

  SHOT_S hidden;
  shot_run(anim, {"c", "c"}, &hidden);
  ASSERT_NE(hidden.bmp, nullptr);
  for (int y = GRID_Y; y < GRID_Y + 16 * GRID_CELL; y++)
    for (int x = CORNER_LEFT; x < CORNER_LEFT + 16 * GRID_CELL; x++)
      ASSERT_EQ(shot_rgb(hidden.bmp, x, y), SHOT_BLACK) << x << "," << y;
}

TEST(CommandLine, HelpAndVersionOpenNoWindow) {
  /* with no display at all: a window would fail */
  for (const char *arg : {"--help", "-h"}) {
    std::string out;
    EXPECT_EQ(viewer_run({arg}, &out, 0), 0) << out;
    EXPECT_EQ(out.rfind("usage: kav_colors <file.bam> [-fullscreen]\n", 0), 0u) << out;
    for (const char *k : {"Page Down", "Space", "+ / -", "N / B", "C ", "Z ", "Esc", "KAV_GRADIENTS"})
      EXPECT_NE(out.find(k), std::string::npos) << k;
  }
  std::string out;
  EXPECT_EQ(viewer_run({"--version"}, &out, 0), 0);
  EXPECT_EQ(out, "kav_colors " KAV_VERSION "\n");
  /* a file named otherwise is still a file */
  EXPECT_EQ(viewer_run({"--helpx"}, &out, 0), 1);
  EXPECT_EQ(out, "read_file_in_mem() : can't open --helpx\ncan't read --helpx\n");
}

TEST(CommandLine, GradientLibraryFromTheEnvironmentOrTheSourceTree) {
  std::string dir = scratch_dir();
  /* started where there is no data/: the source tree's is found */
  VIEWER_HOW_S how;
  how.cwd = dir;
  SHOT_S s;
  shot_run(scratch_sample(), {}, &s, how);
  ASSERT_NE(s.bmp, nullptr);
  /* told where, it looks nowhere else */
  how.env = {"KAV_GRADIENTS=" + dir};
  VIEWER_S v;
  ASSERT_EQ(viewer_start_how(&v, how, {SAMPLE}), 0);
  std::string out;
  EXPECT_EQ(viewer_wait(&v, &out), 1);
  EXPECT_EQ(out, "can't load " + dir + "/pal32.bmp\n");
}

}  // namespace
