/*
** Folders made under a folder the caller names: below it, a link is never
** followed, wherever it stands and whatever it points at; the named folder
** itself is taken as the system finds it.
*/
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "os/os.h"
#include "support/headless.h"

namespace {

TEST(FoldersIn, NoLinkFollowedBelowTheTop) {
  const struct {
    const char *what;
    std::vector<const char *> folders;         /* made first under the row's folder */
    std::vector<const char *> links;           /* then a link: its name and target */
    const char *top, *sub;
    int result, err;
    const char *link;                          /* the path *link names, from the row's folder */
  } rows[] = {
      {"all made", {}, {}, "o", "a/b/", 0, 0, ""},
      {"all there", {"o", "o/a", "o/a/b"}, {}, "o", "a/b/", 0, 0, ""},
      {"no sub", {}, {}, "o", "", 0, 0, ""},
      {"a link to a folder first", {"o", "victim"}, {"o/a", "../victim"}, "o", "a/b/", -1, ELOOP,
       "o/a"},
      {"a link deeper", {"o", "o/a", "victim"}, {"o/a/b", "../../victim"}, "o", "a/b/", -1, ELOOP,
       "o/a/b"},
      {"a dangling link", {"o"}, {"o/a", "gone"}, "o", "a/", -1, ELOOP, "o/a"},
      {"a file in the way", {"o"}, {}, "o", "f/x/", -1, ENOTDIR, ""},
      {"the top a link: taken", {"real"}, {"o", "real"}, "o", "a/", 0, 0, ""},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    if (!r.links.empty() && !TEST_UNIX) continue;  /* no links to make under Wine */
    std::string dir = scratch_dir();
    for (const char *f : r.folders) ASSERT_EQ(mkdir((dir + "/" + f).c_str(), 0755), 0);
    if (!r.links.empty()) {
      ASSERT_EQ(symlink(r.links[1], (dir + "/" + r.links[0]).c_str()), 0);
    }
    if (std::string(r.what) == "a file in the way") write_bytes(dir + "/o/f", {1});
    std::string link = "untouched";
    errno = 0;
    EXPECT_EQ(os_make_folders_in(dir + "/" + r.top, r.sub, &link), r.result);
    if (r.result == 0) {
      struct stat st;
      EXPECT_EQ(stat((dir + "/" + r.top + "/" + r.sub).c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(link, "untouched");
    } else {
      EXPECT_EQ(errno, r.err);
      EXPECT_EQ(link, *r.link ? dir + "/" + r.link : std::string("untouched"));
    }
    if (file_exists(dir + "/victim")) {
      EXPECT_TRUE(dir_names(dir + "/victim").empty()) << "made through the link";
    }
  }
}

}  // namespace
