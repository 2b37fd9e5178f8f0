/*
** Output names: base name, export stem, frame names, the animation guard,
** and paths longer than any fixed buffer.
*/
#include <sys/stat.h>
#include <unistd.h>
#include "export_fixture.h"

namespace {

struct NameCase {
  std::string arg, user, screen, frame_snap, stem;
};

std::string long_path(void) { return std::string(596, 'x') + ".bam"; }

TEST(OutNames, FromTheArgumentAsGiven) {
  const std::string x596(596, 'x');
  const NameCase cases[] = {
    {"walk.bam", "walk_user.bin", "walk_screen.pcx", "walk.pcx", "walk"},
    {"data/walk.bam", "data/walk_user.bin", "data/walk_screen.pcx", "data/walk.pcx", "data/walk"},
    {"walk.bamc", "walk_user.bin", "walk_screen.pcx", "walk.pcx", "walk.bamc"},
    {"wbam", "wbam_user.bin", "wbam_screen.pcx", "wbam.pcx", "wbam"},
    {"abc", "abc_user.bin", "abc_screen.pcx", "abc.pcx", "abc"},
    {long_path(), x596 + "_user.bin", x596 + "_screen.pcx", x596 + ".pcx", x596},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.arg.substr(0, 20));
    EXPECT_EQ(make_out_name(c.arg.c_str(), "_user.bin"), c.user);
    EXPECT_EQ(make_out_name(c.arg.c_str(), "_screen.pcx"), c.screen);
    EXPECT_EQ(make_out_name(c.arg.c_str(), ".pcx"), c.frame_snap);
    EXPECT_EQ(export_stem(c.arg.c_str()), c.stem);
  }
}

TEST(OutNames, FrameNumbersPadToThreeAndKeepAllDigits) {
  EXPECT_EQ(export_frame_name("walk.bam", 0, 0), "walk_d000_f000.pcx");
  EXPECT_EQ(export_frame_name("walk.bam", 12, 7), "walk_d012_f007.pcx");
  EXPECT_EQ(export_frame_name("walk.bam", 0, 1000), "walk_d000_f1000.pcx");
  EXPECT_EQ(export_frame_name("walk.bamc", 1, 2), "walk.bamc_d001_f002.pcx");
  EXPECT_EQ(export_frame_name("abc", 0, 0), "abc_d000_f000.pcx");
  EXPECT_EQ(export_frame_name(long_path().c_str(), 0, 0),
            std::string(596, 'x') + "_d000_f000.pcx");
}

class AnimationGuard : public ExportTest {};

/* lstat of the name against lstat and stat of the animation: the same
   file by another spelling, a hard link, or the file a linked animation
   names is refused; a link is no file of its own to keep, it is replaced.
   Whatever is neither a file nor a link is left alone. Where there are no
   symbolic links or FIFOs, the rest. */
TEST_F(AnimationGuard, SameFileByLstatOthersOnlyWhenRegular) {
  std::string dir = scratch_dir();
  std::string anim = dir + "/walk.bam", linked = dir + "/linked.bam";
  write_bytes(anim, BYTES{1, 2, 3});
  write_bytes(dir + "/other.bam", BYTES{1, 2, 3});
  if (TEST_UNIX) {
    ASSERT_EQ(symlink("walk.bam", (dir + "/soft.pcx").c_str()), 0);
    ASSERT_EQ(symlink("walk.bam", linked.c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.pcx").c_str(), 0644), 0);
  }
  ASSERT_EQ(link(anim.c_str(), (dir + "/hard.pcx").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/folder.pcx").c_str(), 0755), 0);
  const std::string same = " not written : it is the animation file\n";
  const std::string other = " : not a regular file\n";
  const struct { std::string out, anim, line; int unix_only; } cases[] = {
    {anim, anim, same, 0},
    {dir + "/./walk.bam", anim, same, 0},
    {dir + "/hard.pcx", anim, same, 0},
    {dir + "/soft.pcx", anim, "", 1},          /* the link goes, walk.bam stays */
    {linked, linked, same, 1},                  /* lstat of both: the link */
    {anim, linked, same, 1},                    /* stat of the animation */
    {dir + "/hard.pcx", linked, same, 1},
    {dir + "/other.bam", anim, "", 0},
    {dir + "/walk.pcx", anim, "", 0},           /* not there yet */
    {dir + "/folder.pcx", anim, other, 0},
    {dir + "/fifo.pcx", anim, other, 1},
  };
  for (const auto &c : cases) {
    if (c.unix_only && !TEST_UNIX) continue;
    SCOPED_TRACE(c.out + " for " + c.anim);
    int got = -2;
    std::string out = capture_messages([&] { got = output_name_refused(c.out.c_str(), c.anim.c_str()); });
    EXPECT_EQ(got, c.line.empty() ? 0 : -1);
    EXPECT_EQ(out, c.line.empty() ? "" : (c.line == same ? c.out + same : "can't write " + c.out + other));
  }
  /* the same string names the animation even when it is missing */
  std::string gone = dir + "/gone.pcx";
  std::string out = capture_messages([&] { EXPECT_EQ(output_name_refused(gone.c_str(), gone.c_str()), -1); });
  EXPECT_EQ(out, gone + same);
}

/* Derived names longer than 512 characters are written whole; a name the
   system refuses is not written, with the system's reason. */
TEST_F(AnimationGuard, LongPathsWriteWholeNames) {
  const std::string base = scratch_dir();
  std::string dir = base;
  /* Windows takes paths of 260 characters at most: the names there are short */
  for (int i = 0; i < (TEST_UNIX ? 3 : 0); i++) {
    dir += "/" + std::string(200, 'a' + i);
    ASSERT_EQ(test_make_folders(dir), 0);
  }
  std::string anim = dir + "/walk.bam";
  if (TEST_UNIX) {
    ASSERT_GT(anim.size(), 600u);
  }
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 2, 2, 0, 0, BYTES{1, 2, 3, 4}, 1);
  bamw_add_cycle(&b, {0});
  BAM_ANIMATION_S *bam = load(b, anim);
  ASSERT_NE(bam, nullptr);
  CHOICE_S v;
  init_choice(&v);
  BITMAP *screen_buf = create_bitmap_ex(32, 8, 8);
  clear_bitmap(screen_buf);
  kav_pcx_save(anim.c_str(), bam, nullptr);
  save_exit_snapshots(anim.c_str(), &v, screen_buf, bam);
  const std::vector<std::string> written = {"walk.bam", "walk.pcx", "walk_d000_f000.pcx",
                                            "walk_pivot.pcx", "walk_screen.pcx", "walk_user.bin"};
  EXPECT_EQ(folder_names(dir), written);

  std::string refused = base + "/" + long_path();
  std::string x596 = base + "/" + std::string(596, 'x');
  std::string out = capture_messages([&] {
    EXPECT_EQ(kav_pcx_save(refused.c_str(), bam, nullptr), -1);
    EXPECT_EQ(save_exit_snapshots(refused.c_str(), &v, screen_buf, bam), -1);
    read_user_file(refused.c_str(), &v, bam);
  });
  const std::string too_long = " : File name too long\n";
  EXPECT_EQ(out, "can't write " + x596 + "_d000_f000.pcx" + too_long +
                 "kav_pcx_save() : 0 of 2 images written\n" +
                 "can't write " + x596 + "_screen.pcx" + too_long +
                 "can't write " + x596 + ".pcx" + too_long +
                 "can't write " + x596 + "_user.bin" + too_long);
  EXPECT_EQ(folder_names(base), TEST_UNIX ? std::vector<std::string>{std::string(200, 'a')} : written);
  destroy_bitmap(screen_buf);
}

}  // namespace
