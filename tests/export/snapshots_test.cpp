/*
** Exit snapshots: the screen, the current frame at its own size and the
** user file, in that order, never over the animation.
*/
#include <unistd.h>
#include <sys/stat.h>
#include "export_fixture.h"

namespace {

/* Entry 0: 40 x 70; entry 1 far from the pivot, so the box is much larger;
   entry 2 has no picture. Direction 0 shows 0 and 1, direction 1 shows 2. */
class ExitSnapshots : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    dir = scratch_dir();
    // The builder b gives both the loaded animation and anim_bytes, so a test that puts anim_bytes
    // on disk has the very file that bam describes.
    BAMW_S b = bamw_new();
    BYTES pixels(40 * 70);
    // 7 and 256 share no factor, so the 2800 pixels run through all 256 indexes; one row down adds
    // 280, that is 24 modulo 256, so a slipped row shows up as well.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint8_t)(i * 7 % 256);
    bamw_add_entry(&b, 40, 70, 20, 60, pixels, 1);
    // Entry 0 with its pivot at (20, 60) covers x -20 to 19, while a pivot of (-50, -50) puts this
    // one at x 50 to 59. A box around both is at least 80 wide, against the 40 of the frame.
    bamw_add_entry(&b, 10, 10, -50, -50, BYTES(100, 3), 1);
    bamw_add_entry(&b, 0, 0, 0, 0, BYTES{}, 1);
    bamw_add_cycle(&b, {0, 1});
    bamw_add_cycle(&b, {2});
    anim_bytes = bamw_build(b);
    bam = load(b);
    init_choice(&v);
    buffer = create_bitmap_ex(32, 800, 600);
    // Each channel follows its own rule, so swapped channels or swapped axes are noticed: pixel
    // (1, 2) is 1, 2, 3.
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) putpixel(buffer, x, y, makecol32(x % 256, y % 256, (x + y) % 251));
  }
  void TearDown() override {
    destroy_bitmap(buffer);
    ExportTest::TearDown();
  }
  std::string dir;
  BYTES anim_bytes;
  BAM_ANIMATION_S *bam = nullptr;
  CHOICE_S v;
  BITMAP *buffer = nullptr;
};

TEST_F(ExitSnapshots, ScreenFrameAndUserFile) {
  ASSERT_NE(bam, nullptr);
  // Without a box wider than the frame, the size check on walk.pcx below could not tell the
  // frame's own size from the box's.
  ASSERT_GT(bam->anim->w, 40);
  std::string anim = dir + "/walk.bam";
  write_bytes(anim, anim_bytes);
  // Changed in memory only, after loading: the snapshot has to take the palette in use, not the
  // one in the animation's bytes.
  bam->pal[7].r = 50;  /* recoloured this pass */
  v.dir = 0;
  v.frame = 0;
  // Differs from the -1 of a fresh choice, so the last four bytes of the user file prove that the
  // current value was written.
  v.show_pivot = 0;
  int rc = -2;
  std::string out = capture_messages([&] { rc = save_exit_snapshots(anim.c_str(), &v, buffer, bam); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "");
  // The whole folder is compared, so a leftover temporary file would fail here too.
  EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"walk.bam", "walk.pcx", "walk_screen.pcx",
                                                         "walk_user.bin"}));
  PALETTE pal;
  BITMAP *screen_pcx = load_pcx_as_stored(dir + "/walk_screen.pcx", pal);
  ASSERT_NE(screen_pcx, nullptr);
  // The 32-bit buffer is stored with three bytes a pixel; the fourth one has no place in the PCX.
  EXPECT_EQ(bitmap_color_depth(screen_pcx), 24);
  ASSERT_EQ(screen_pcx->w, 800);
  ASSERT_EQ(screen_pcx->h, 600);
  int wrong = 0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      int c = getpixel(screen_pcx, x, y);
      // Mismatches are counted instead of reported one by one, as there are 480000 pixels. Pixel
      // (300, 10), for example, must be 44, 10, 59.
      wrong += getr24(c) != x % 256 || getg24(c) != y % 256 || getb24(c) != (x + y) % 251;
    }
  EXPECT_EQ(wrong, 0);
  destroy_bitmap(screen_pcx);

  BITMAP *frame_pcx = load_pcx_as_stored(dir + "/walk.pcx", pal);
  ASSERT_NE(frame_pcx, nullptr);
  EXPECT_EQ(bitmap_color_depth(frame_pcx), 8);
  ASSERT_EQ(frame_pcx->w, 40);
  ASSERT_EQ(frame_pcx->h, 70);
  // Direction 0, frame 0 shows entry 0, so its bitmap is the reference. The count in wrong runs on
  // from the screen check and is not reset, so a mismatch there also fails the checks below.
  BITMAP *frame = bam->anim->bmp[0];
  for (int y = 0; y < 70; y++)
    for (int x = 0; x < 40; x++) wrong += getpixel(frame_pcx, x, y) != getpixel(frame, x, y);
  EXPECT_EQ(wrong, 0);
  for (int i = 0; i < 256; i++)
    wrong += pal[i].r != bam->pal[i].r || pal[i].g != bam->pal[i].g || pal[i].b != bam->pal[i].b;
  EXPECT_EQ(wrong, 0);
  // The loop only compares the file with bam->pal; this would also catch a save that had put the
  // old colour back in both.
  EXPECT_EQ(pal[7].r, 50);
  destroy_bitmap(frame_pcx);

  BYTES user = read_bytes(dir + "/walk_user.bin");
  ASSERT_EQ(user.size(), 42u);
  // Five layers of 6 bytes, then dir and frame of 4 bytes each, put show_pivot at offset 38.
  EXPECT_EQ(BYTES(user.begin() + 38, user.end()), (BYTES{0, 0, 0, 0}));
}

// The frame choice may point at nothing: direction 1 shows the 0 x 0 entry, and the other cases
// lie outside the two directions or the two frames of direction 0. The frame step is then left
// out, while the screen and the user file are still written.
TEST_F(ExitSnapshots, NoFrameSnapshotWithoutAPicture) {
  ASSERT_NE(bam, nullptr);
  const struct { const char *name; int dir, frame; } cases[] = {
    {"entry without a picture", 1, 0},
    {"no such direction", 5, 0},
    {"no such frame", 0, 9},
    {"negative frame", 0, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, since the exact listing below allows no files from the case before.
    // No walk.bam is put there, so none is listed.
    std::string d = scratch_dir();
    v.dir = c.dir;
    v.frame = c.frame;
    save_exit_snapshots((d + "/walk.bam").c_str(), &v, buffer, bam);
    EXPECT_EQ(folder_names(d), (std::vector<std::string>{"walk_screen.pcx", "walk_user.bin"}));
  }
}

/* "walk.pcx" a hard link of "walk.bam": the frame snapshot would be the
   animation itself. */
TEST_F(ExitSnapshots, PcxAnimationIsNotReplaced) {
  ASSERT_NE(bam, nullptr);
  std::string anim = dir + "/walk.bam", pcx = dir + "/walk.pcx";
  write_bytes(anim, anim_bytes);
  ASSERT_EQ(link(anim.c_str(), pcx.c_str()), 0);
  int rc = 0;
  std::string out = capture_messages([&] { rc = save_exit_snapshots(anim.c_str(), &v, buffer, bam); });
  // One refused step makes the whole call return -1, although the screen before it and the user
  // file after it are written.
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, pcx + " not written : it is the animation file\n");
  EXPECT_EQ(read_bytes(anim), anim_bytes);
  EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"walk.bam", "walk.pcx", "walk_screen.pcx",
                                                         "walk_user.bin"}));
}

/* A folder under the first name, a link to the animation under the second,
   a FIFO under the third: each step still runs, in order; the link is
   replaced and never written through. */
TEST_F(ExitSnapshots, StepsRunInOrderWhateverBefore) {
  UNIX_ONLY("no symbolic links under Wine, no FIFOs on Windows");
  ASSERT_NE(bam, nullptr);
  std::string anim = dir + "/walk.bam";
  write_bytes(anim, anim_bytes);
  ASSERT_EQ(mkdir((dir + "/walk_screen.pcx").c_str(), 0755), 0);
  ASSERT_EQ(symlink("walk.bam", (dir + "/walk.pcx").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/walk_user.bin").c_str(), 0644), 0);
  int rc = 0;
  std::string out = capture_messages([&] { rc = save_exit_snapshots(anim.c_str(), &v, buffer, bam); });
  // The return value covers all three steps: the frame is written, yet the other two failures
  // still give -1.
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, "can't write " + dir + "/walk_screen.pcx : not a regular file\n" +
                 "can't write " + dir + "/walk_user.bin : not a regular file\n");
  // Opening walk.pcx for writing would have followed the link and overwritten the animation.
  EXPECT_EQ(read_bytes(anim), anim_bytes);
  struct stat st;
  // It has to be lstat: stat would follow a link that was still there and report walk.bam, a
  // regular file, so the check would pass wrongly.
  ASSERT_EQ(lstat((dir + "/walk.pcx").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"walk.bam", "walk.pcx", "walk_screen.pcx",
                                                         "walk_user.bin"}));
}

}  // namespace
