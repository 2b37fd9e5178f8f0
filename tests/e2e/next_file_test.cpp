/*
** N and B end to end: three animations in a folder, the middle one broken.
** It is skipped with its lines on standard output and on screen; each file
** left keeps its user file, each opened takes its own; the window's title
** and the file line follow.
*/
#include <stdlib.h>
#include <gtest/gtest.h>
#include "bam/bam.h"
#include "bam_write.h"
#include "e2e/shot.h"
#include "shell/layout.h"
#include "support/headless.h"

namespace {

/* One direction of `frames` 4 x 4 hair-coloured frames. */
BYTES animation(int frames) {
  BAMW_S b = bamw_new();
  for (int k = 0; k < 32; k++) {
    b.pal[2 + k][0] = (uint8_t)(40 + 6 * k);
    b.pal[2 + k][1] = b.pal[2 + k][2] = 0;
  }
  std::vector<int> cycle;
  for (int f = 0; f < frames; f++) cycle.push_back(bamw_add_entry(&b, 4, 4, 2, 2, BYTES(16, 2 + f), 1));
  bamw_add_cycle(&b, cycle);
  return bamw_build(b);
}

/* A header and nothing after it. */
const BYTES broken = {'B', 'A', 'M', ' ', 'V', '1', ' ', ' ', 1, 0, 1};

int row_of_layer_1(const std::vector<uint8_t> &user) {
  return user.size() >= 6 ? (int16_t)(user[4] | (user[5] << 8)) : -1;
}

/* What the loader says of the broken file, as the viewer itself prints it. */
std::string broken_lines(void) {
  headless_allegro();
  return capture_messages([] { EXPECT_EQ(decode_bam(broken.data(), (int32_t)broken.size()), nullptr); });
}

int window_titled(const std::string &title) {
  std::string cmd = std::string("DISPLAY=") + test_display() + " xdotool search --name '^" + title +
                    "$' >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

TEST(NextFile, SkipsTheBrokenOneAndKeepsEachUserFile) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/a.bam", animation(2));
  write_bytes(dir + "/b.bam", broken);
  write_bytes(dir + "/c.BAM", animation(3));
  write_bytes(dir + "/notes.txt", BYTES{'x'});

  /* on a: row 1 for the hair; N passes b and opens c */
  SHOT_S first;
  shot_run(dir + "/a.bam", {"Right", "n"}, &first, VIEWER_HOW_S(), dir + "/c.BAM");
  ASSERT_NE(first.bmp, nullptr);
  EXPECT_EQ(row_of_layer_1(read_bytes(dir + "/a_user.bin")), 1) << "a's user file, written on leaving";
  EXPECT_EQ(row_of_layer_1(read_bytes(dir + "/c_user.bin")), 0) << "c's own, from Esc";
  std::string lines = broken_lines() + "can't decode the BAM\n";
  EXPECT_EQ(first.out, lines) << "only the broken file's lines";
  std::string path = dir + "/c.BAM", file_line = "file = " + path;
  EXPECT_TRUE(shows_text(first.bmp, ((93 - (int)path.size()) * 8) / 2, 10, file_line, SHOT_WHITE));
  EXPECT_TRUE(shows_text(first.bmp, CORNER_LEFT, NOTE_Y, "can't decode the BAM", SHOT_YELLOW));
  EXPECT_TRUE(shows_text(first.bmp, CORNER_LEFT, NOTE_Y + CORNER_PITCH,
                         "c.BAM (3 of 3), skipped b.bam", SHOT_YELLOW));
  EXPECT_TRUE(shows_text(first.bmp, CORNER_LEFT, STATUS_Y, "dir 0/1  frame 0/3  pause 15 fps  2x",
                         SHOT_WHITE)) << "c's first frame";

  /* on c: row 2; N wraps to a (its row 1 back), B goes back to c (row 2 back) */
  headless_allegro();
  VIEWER_S v;
  ASSERT_EQ(viewer_start(&v, {dir + "/c.BAM"}), 0);
  ASSERT_EQ(viewer_wait_window(), 0);
  EXPECT_TRUE(window_titled("kav_colors - c.BAM"));
  viewer_key("Right");
  viewer_key("Right");
  viewer_key("n");
  EXPECT_TRUE(window_titled("kav_colors - a.bam"));
  viewer_key("b");
  EXPECT_TRUE(window_titled("kav_colors - c.BAM"));
  viewer_key("Escape");
  std::string out;
  EXPECT_EQ(viewer_wait(&v, &out), 0);
  EXPECT_EQ(out, "") << "nothing broken on the way";
  EXPECT_EQ(row_of_layer_1(read_bytes(dir + "/a_user.bin")), 1);
  EXPECT_EQ(row_of_layer_1(read_bytes(dir + "/c_user.bin")), 2);
}

TEST(NextFile, AloneInItsFolderItStays) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/only.bam", animation(2));
  SHOT_S s;
  shot_run(dir + "/only.bam", {"Next", "n", "b"}, &s);
  ASSERT_NE(s.bmp, nullptr);
  EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, NOTE_Y + CORNER_PITCH, "no other animation in this folder",
                         SHOT_YELLOW));
  EXPECT_EQ(user_field(s.user, 34), 1) << "still where it was";
  EXPECT_EQ(s.out, "");
}

}  // namespace
