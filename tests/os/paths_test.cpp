/*
** Paths: a path's folder as given (its "/" kept) and its own name, and a
** folder joined with a name.
*/
#include <gtest/gtest.h>
#include "os/os.h"

namespace {

TEST(Paths, FolderAsGivenAndName) {
  const struct { const char *path, *folder, *name; } cases[] = {
    {"walk.bam", "", "walk.bam"},
    {"anims/walk.bam", "anims/", "walk.bam"},
    {"/a/b/walk.bam", "/a/b/", "walk.bam"},
    {"./walk.bam", "./", "walk.bam"},
    {"/walk.bam", "/", "walk.bam"},
    {"anims/", "anims/", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(os_path_folder(c.path), c.folder) << c.path;
    EXPECT_EQ(os_path_leaf(c.path), c.name) << c.path;
  }
}

TEST(Paths, JoinedWithOneSlash) {
  EXPECT_EQ(os_path_join("", "a.bam"), "a.bam");
  EXPECT_EQ(os_path_join("in", "a.bam"), "in/a.bam");
  EXPECT_EQ(os_path_join("in/", "a.bam"), "in/a.bam");
  EXPECT_EQ(os_path_join("/", "a.bam"), "/a.bam");
}

}  // namespace
