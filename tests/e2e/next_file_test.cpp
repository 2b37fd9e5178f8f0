/*
** N and B end to end: three animations in a folder, the middle one broken.
** It is skipped with its lines on standard output and on screen; each file
** left keeps its user file, each opened takes its own; the window's title
** and the file line follow.
*/
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <algorithm>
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
  std::string lines = broken_lines() + "can't decode the BAM\nskipped " + dir + "/b.bam\n";
  EXPECT_EQ(first.out, lines) << "only the broken file's lines, and its name";
  std::string path = dir + "/c.BAM", file_line = "file = " + path;
  EXPECT_TRUE(shows_text(first.bmp, ((93 - (int)path.size()) * 8) / 2, 10, file_line, SHOT_WHITE));
  EXPECT_TRUE(shows_text(first.bmp, CORNER_LEFT, NOTE_Y, "c.BAM (3 of 3)", SHOT_YELLOW));
  EXPECT_TRUE(shows_text(first.bmp, CORNER_LEFT, NOTE_Y + CORNER_PITCH,
                         "skipped 1, b.bam: BAM data of 11 bytes i", SHOT_YELLOW));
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
  viewer_send("Escape");
  std::string out;
  EXPECT_EQ(viewer_wait(&v, &out), 0);
  EXPECT_EQ(out, "") << "nothing broken on the way";
  EXPECT_EQ(row_of_layer_1(read_bytes(dir + "/a_user.bin")), 1);
  EXPECT_EQ(row_of_layer_1(read_bytes(dir + "/c_user.bin")), 2);
}

TEST(NextFile, LongNamesKeepTheirStartExtensionAndCount) {
  std::string dir = scratch_dir();
  const std::string bad = "gemrb__6cdf09bb__cursors_and_more.bam";
  const std::string good = "zz_a_rather_long_animation_name_for_a_test.bam";
  write_bytes(dir + "/aa.bam", animation(2));
  write_bytes(dir + "/" + bad, broken);
  write_bytes(dir + "/" + good, animation(3));
  headless_allegro();
  VIEWER_S v;
  ASSERT_EQ(viewer_start(&v, {dir + "/aa.bam"}), 0);
  ASSERT_EQ(viewer_wait_window(), 0);
  viewer_key("n");
  /* written out as it happens, not at exit */
  std::string lines = broken_lines() + "can't decode the BAM\nskipped " + dir + "/" + bad + "\n";
  std::vector<uint8_t> so_far = read_bytes(v.out_path);
  EXPECT_EQ(std::string(so_far.begin(), so_far.end()), lines) << "before Esc";
  viewer_send("Escape");
  std::string out;
  EXPECT_EQ(viewer_wait(&v, &out), 0);
  EXPECT_EQ(out, lines);
  BITMAP *shot = load_pcx((dir + "/" + good.substr(0, good.size() - 4) + "_screen.pcx").c_str(), NULL);
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(shows_text(shot, CORNER_LEFT, NOTE_Y, "zz_a_rather_lo...for_a_test.bam (3 of 3)", SHOT_YELLOW));
  EXPECT_TRUE(shows_text(shot, CORNER_LEFT, NOTE_Y + CORNER_PITCH,
                         "skipped 1, gemrb_...e.bam: BAM data of 1", SHOT_YELLOW));
  destroy_bitmap(shot);
}

TEST(NextFile, NoneOpensSaysHowManyAndTheFirst) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/a.bam", animation(2));
  write_bytes(dir + "/b.bam", broken);
  write_bytes(dir + "/c.bam", BYTES{'B', 'A', 'M'});
  SHOT_S s;
  shot_run(dir + "/a.bam", {"b"}, &s);
  ASSERT_NE(s.bmp, nullptr);
  EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, NOTE_Y, "none of the 2 others opens", SHOT_YELLOW));
  /* B tries c first */
  EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, NOTE_Y + CORNER_PITCH, "skipped 2, c.bam: ", SHOT_YELLOW));
  EXPECT_NE(s.out.find("skipped " + dir + "/c.bam\nbam_decode_frames()"), std::string::npos) << s.out;
  std::string last = "skipped " + dir + "/b.bam\n";
  EXPECT_TRUE(s.out.size() >= last.size() &&
              s.out.compare(s.out.size() - last.size(), last.size(), last) == 0) << s.out;
}

/* The names in a folder. */
std::vector<std::string> folder_names(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  while (struct dirent *e = d ? readdir(d) : NULL)
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  if (d) closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NextFile, BrowsingWithoutAChangeLeavesNoFile) {
  std::string dir = scratch_dir();
  std::vector<std::string> before;
  for (int k = 0; k < 12; k++) {
    char name[16];
    snprintf(name, sizeof name, "a%02i.bam", k);
    write_bytes(dir + "/" + name, animation(2 + k % 3));
    before.push_back(name);
  }
  SHOT_S s;
  shot_run(dir + "/a00.bam", KEYS(11, "n"), &s, VIEWER_HOW_S(), dir + "/a11.bam");
  ASSERT_NE(s.bmp, nullptr);
  /* only Esc's three files, for the one it ended on */
  std::vector<std::string> want = before;
  for (const char *esc : {"a11.pcx", "a11_screen.pcx", "a11_user.bin"}) want.push_back(esc);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(folder_names(dir), want);
}

TEST(NextFile, UserFileWrittenOnlyForAChangedChoice) {
  /* row 3 for the hair, direction 0, frame 1, cross shown */
  BYTES kept(42, 0);
  kept[4] = 3;
  kept[34] = 1;
  for (int i = 38; i < 42; i++) kept[i] = 0xff;
  const struct { KEYS keys; int had_file; int written_row; } cases[] = {
    {{"Right"}, 0, 1},
    {{"Right", "Left"}, 0, -1},        /* changed back: nothing */
    {{"Next", "Prior"}, 0, -1},
    {{"p"}, 0, 0},
    {{}, 1, -1},                       /* its own file, as it was read */
    {{"Right", "Left"}, 1, -1},
    {{"Right"}, 1, 4},
  };
  for (const auto &c : cases) {
    std::string dir = scratch_dir();
    write_bytes(dir + "/a.bam", animation(2));
    write_bytes(dir + "/b.bam", animation(2));
    if (c.had_file) write_bytes(dir + "/a_user.bin", kept);
    struct stat was;
    int had = stat((dir + "/a_user.bin").c_str(), &was) == 0;
    KEYS keys = c.keys;
    keys.push_back("n");
    SHOT_S s;
    shot_run(dir + "/a.bam", keys, &s, VIEWER_HOW_S(), dir + "/b.bam");
    if (!s.bmp) continue;
    struct stat now;
    int has = stat((dir + "/a_user.bin").c_str(), &now) == 0;
    std::string what = std::to_string(c.keys.size()) + " keys, file " + std::to_string(c.had_file);
    if (c.written_row < 0) {
      EXPECT_EQ(has, had) << what;
      /* not written again: the same file, not a new one renamed over it */
      if (had && has) {
        EXPECT_EQ(now.st_ino, was.st_ino) << what;
        EXPECT_EQ(read_bytes(dir + "/a_user.bin"), kept) << what;
      }
    } else {
      EXPECT_TRUE(has) << what;
      EXPECT_EQ(row_of_layer_1(read_bytes(dir + "/a_user.bin")), c.written_row) << what;
      if (had) {
        EXPECT_NE(now.st_ino, was.st_ino) << what;
      }
    }
  }
}

TEST(NextFile, AloneInItsFolderItStays) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/only.bam", animation(2));
  SHOT_S s;
  /* B says again what N said: the window shows nothing new */
  shot_run(dir + "/only.bam", {"Next", "n", "send:b"}, &s);
  ASSERT_NE(s.bmp, nullptr);
  EXPECT_TRUE(shows_text(s.bmp, CORNER_LEFT, NOTE_Y + CORNER_PITCH, "no other animation in this folder",
                         SHOT_YELLOW));
  EXPECT_EQ(user_field(s.user, 34), 1) << "still where it was";
  EXPECT_EQ(s.out, "");
}

}  // namespace
