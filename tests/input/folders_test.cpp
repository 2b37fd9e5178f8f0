/*
** The animations of a folder (the viewer's N and B, kav_render's folder
** inputs) and its subfolders.
*/
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "input/input.h"
#include "support/headless.h"

namespace {

TEST(Folders, AnimationsInByteOrderFoldersLeftOut) {
  std::string dir = scratch_dir();
  // The last four don't count: the extension must end the name, needs its dot and needs something
  // before it.
  for (const char *name : {"b.BAM", "a.bam", "c.bamc", "Z.Bamc", "x.txt", "bam", "a.bam.txt", ".bam"})
    write_bytes(dir + "/" + name, BYTES{1});
  mkdir((dir + "/d.bam").c_str(), 0755);
  // Capitals come first in byte order: Z is 0x5A, a is 0x61.
  std::vector<std::string> want = {"Z.Bamc", "a.bam", "b.BAM", "c.bamc"};
  if (TEST_UNIX) {  /* a link to an animation is one */
    ASSERT_EQ(symlink("a.bam", (dir + "/link.bam").c_str()), 0);
    // Sorts after c.bamc, so adding it at the end keeps the list in order.
    want.push_back("link.bam");
  }
  // The names come back without the folder, so a slash at the end makes no difference.
  EXPECT_EQ(input_list_animations(dir + "/"), want);
  EXPECT_EQ(input_list_animations(dir), want);
  EXPECT_EQ(input_list_animations(dir + "/missing"), std::vector<std::string>());
}

TEST(Folders, SubfoldersInByteOrderLinksLeftOut) {
  std::string dir = scratch_dir();
  // A folder called a.bam is still a folder and is listed as one.
  for (const char *name : {"b", "A", "a.bam"}) mkdir((dir + "/" + name).c_str(), 0755);
  write_bytes(dir + "/file", BYTES{1});
  if (TEST_UNIX) {
    // Unlike a link to an animation, a link to a folder is not followed.
    ASSERT_EQ(symlink("b", (dir + "/link").c_str()), 0);
  }
  EXPECT_EQ(input_list_folders(dir), (std::vector<std::string>{"A", "a.bam", "b"}));
}

/* One look gives both lists; a folder that cannot be read says so with errno. */
TEST(Folders, ListedAtOnceOrWhyNot) {
  std::string dir = scratch_dir();
  for (const char *name : {"sub", "d.bam"}) mkdir((dir + "/" + name).c_str(), 0755);
  for (const char *name : {"b.bam", "a.BAMC", "x.txt"}) write_bytes(dir + "/" + name, BYTES{1});
  // Filled beforehand to show that the call replaces the contents and does not append.
  std::vector<std::string> animations{"stale"}, folders{"stale"};
  ASSERT_EQ(input_list_folder(dir, &animations, &folders), 0);
  EXPECT_EQ(animations, (std::vector<std::string>{"a.BAMC", "b.bam"}));
  EXPECT_EQ(folders, (std::vector<std::string>{"d.bam", "sub"}));
  // A missing folder, a file in place of a folder, and a name of 300 characters, longer than the
  // 255 that common file systems take.
  const struct { std::string path; int err; } fails[] = {
      {dir + "/missing", ENOENT},
      {dir + "/x.txt", ENOTDIR},
      {dir + "/" + std::string(300, 'n'), ENAMETOOLONG}};
  for (const auto &f : fails) {
    animations = folders = {"stale"};
    // Cleared so that the value tested below can only come from this call.
    errno = 0;
    EXPECT_EQ(input_list_folder(f.path, &animations, &folders), -1) << f.path;
    EXPECT_EQ(errno, f.err) << f.path;
    // A failure must empty both lists too, or the caller would go on with the names of an earlier
    // folder.
    EXPECT_TRUE(animations.empty() && folders.empty()) << f.path;
  }
}

}  // namespace
