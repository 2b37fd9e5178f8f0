/*
** Folders as input: a folder stands for its animations (the rule of the
** viewer's N and B), -r for its subfolders' too with their outputs in the
** same subfolders of --out; an empty folder and a missing path are failed
** files that say why. Each row: what is printed, the status, and every
** file left in the output folder.
*/
#include <stdio.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include "render_support.h"

namespace {

/* Every path under `dir`, "./" left off, in byte order; folders (not
   links to them, which are not followed) end in "/". */
std::vector<std::string> tree(const std::string &dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  std::error_code e;
  for (fs::recursive_directory_iterator it(dir, e), end; !e && it != end; it.increment(e)) {
    std::string path = it->path().lexically_relative(dir).generic_string();
    paths.push_back(path + (fs::is_directory(it->symlink_status()) ? "/" : ""));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

/* mod/ with animations of every case and both kinds, things that are not
   animations, two subfolders with a walk.bam each, one deeper, and a link
   to a folder; empty/ with none. */
void make_mod(const std::string &dir) {
  BYTES plain = read_bytes(SAMPLE_PATH), packed = read_bytes(BAMC_PATH);
  for (const char *d : {"mod", "mod/sub", "mod/sub/deeper", "mod/sub2", "mod/d.bam", "empty"})
    mkdir((dir + "/" + d).c_str(), 0755);
  write_bytes(dir + "/mod/a.bam", plain);
  write_bytes(dir + "/mod/B.BAM", plain);
  write_bytes(dir + "/mod/c.bamc", packed);
  write_bytes(dir + "/mod/notes.txt", BYTES{'x'});
  write_bytes(dir + "/mod/walk.bam", plain);
  write_bytes(dir + "/mod/sub/walk.bam", packed);
  write_bytes(dir + "/mod/sub/deeper/x.Bam", plain);
  write_bytes(dir + "/mod/sub2/walk.bam", plain);
  write_bytes(dir + "/empty/readme.txt", BYTES{'x'});
  if (TEST_UNIX) {
    ASSERT_EQ(symlink("sub", (dir + "/mod/link").c_str()), 0);
  }
}

const std::vector<std::string> ONE = {"--dir", "0", "--frame", "0", "--out", "o"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(RenderFolders, FoldersStandForTheirAnimations) {
  /* a '*' started without a shell is a name on Linux; on Windows, whose
     console leaves it to the program, the program expands it */
  const std::string star_err =
      TEST_UNIX ? "kav_render: can't read mod/*.BAM : No such file or directory\n"
                : "kav_render: mod/d.bam: no animation in this folder\n"
                  "kav_render: 4 files, 3 images written, 1 failed\n";
  const std::vector<std::string> star_left =
      TEST_UNIX ? std::vector<std::string>{}
                : std::vector<std::string>{"B_d000_f000.png", "a_d000_f000.png", "walk_d000_f000.png"};
  const struct {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::string err;
    std::vector<std::string> left;  /* under o/ */
  } rows[] = {
    {"a folder: its animations, no subfolder", with(ONE, {"mod/"}), 0,
     "kav_render: 4 files, 4 images written, 0 failed\n",
     {"B_d000_f000.png", "a_d000_f000.png", "c.bamc_d000_f000.png", "walk_d000_f000.png"}},
    {"-r: the subfolders' into the same subfolders, the link not followed",
     with(ONE, {"-r", "mod"}), 0, "kav_render: 7 files, 7 images written, 0 failed\n",
     {"B_d000_f000.png", "a_d000_f000.png", "c.bamc_d000_f000.png", "sub/", "sub/deeper/",
      "sub/deeper/x_d000_f000.png", "sub/walk_d000_f000.png", "sub2/", "sub2/walk_d000_f000.png",
      "walk_d000_f000.png"}},
    {"--recursive, BAM out: each under its own name in its subfolder",
     {"--recursive", "mod/sub", "--format", "bam", "--out", "o"}, 0,
     "kav_render: 2 files, 2 images written, 0 failed\n",
     {"deeper/", "deeper/x.Bam", "walk.bam"}},
    {"a folder with no animation fails, the others go on", with(ONE, {"empty", "mod/sub"}), 1,
     "kav_render: empty: no animation in this folder\n"
     "kav_render: 2 files, 1 image written, 1 failed\n",
     {"walk_d000_f000.png"}},
    {"alone, it fails as a file of many", with(ONE, {"empty/"}), 1,
     "kav_render: empty/: no animation in this folder\n"
     "kav_render: 1 file, 0 images written, 1 failed\n", {}},
    {"a missing path says why, a '*' expanded on Windows", with(ONE, {"mod/*.BAM"}), 1, star_err,
     star_left},
    {"a missing path among others", with(ONE, {"gone.bam", "mod/a.bam"}), 1,
     "kav_render: gone.bam: can't read gone.bam : No such file or directory\n"
     "kav_render: 2 files, 1 image written, 1 failed\n",
     {"a_d000_f000.png"}},
    {"without -r two walk.bam of a folder and a file clash", with(ONE, {"mod", "mod/sub/walk.bam"}), 2,
     "kav_render: mod/walk.bam and mod/sub/walk.bam would write the same names into o\n", {}},
    {"with -r the clash compares output paths", with(ONE, {"-r", "mod/sub", "mod/sub2"}), 2,
     "kav_render: mod/sub/walk.bam and mod/sub2/walk.bam would write the same names into o\n", {}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    std::string dir = scratch_dir();
    make_mod(dir);
    std::vector<std::string> before = tree(dir + "/mod");
    RUN_RESULT_S r = render(row.args, dir);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tree(dir + "/o"), row.left);
    EXPECT_EQ(tree(dir + "/mod"), before) << "the inputs are left as they were";
  }
}

/* A file taken from a subfolder is drawn as the same file given alone. */
TEST(RenderFolders, SameImagesAsTheFileGivenAlone) {
  std::string dir = scratch_dir();
  make_mod(dir);
  ASSERT_EQ(render({"-r", "mod", "--format", "gif", "--out", "all"}, dir).status, 0);
  ASSERT_EQ(render({"mod/sub/walk.bam", "--format", "gif", "--out", "one"}, dir).status, 0);
  std::vector<std::string> alone = tree(dir + "/one");
  ASSERT_EQ(alone.size(), 4u);
  for (const std::string &name : alone)
    EXPECT_TRUE(read_bytes(dir + "/one/" + name) == read_bytes(dir + "/all/sub/" + name)) << name;
}

}  // namespace
