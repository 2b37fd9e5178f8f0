/*
** A batch on Windows, whose children are the program started anew: each
** child's command line reaches it whole (blanks, backslashes before a
** closing quote); ended from outside, as the task manager ends a process,
** the job its children run in ends them with it, and what they were
** writing leaves no temporary file; every file left is whole.
*/
#include "render_support.h"

namespace {

TEST(RenderBatch, ArgumentsReachTheChildrenWhole) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/a b.bam", read_bytes(SAMPLE_PATH));
  write_bytes(dir + "/c.bam", read_bytes(SAMPLE_PATH));
  /* a folder ending in a backslash: quoted, the backslash doubled */
  std::string out = dir + "\\o u t\\";
  RUN_RESULT_S r = render({dir + "/a b.bam", dir + "/c.bam", "--dir", "1", "--frame", "2",
                           "--format", "pcx", "--out", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kav_render: 2 files, 2 images written, 0 failed\n");
  EXPECT_EQ(dir_names(dir + "/o u t"),
            (std::vector<std::string>{"a b_d001_f002.pcx", "c_d001_f002.pcx"}));
}

TEST(RenderBatch, EndedFromOutsideItEndsItsChildren) {
  std::string dir = scratch_dir();
  std::vector<std::string> args;
  for (int i = 0; i < 24; i++) {
    std::string name = dir + "/s" + std::to_string(i) + ".bam";
    write_bytes(name, read_bytes(SAMPLE_PATH));
    args.push_back(name);
  }
  const std::vector<std::string> slow = {"--format", "webp", "--scale", "8", "--out"};
  args.insert(args.end(), slow.begin(), slow.end());
  args.insert(args.end(), {dir + "/o", "--jobs", "2"});
  PROC_S p;
  p.program = KAV_RENDER;
  p.args = args;
  p.cwd = test_cwd();
  p.out_path = dir + "/out.txt";
  p.err_path = dir + "/err.txt";
  pid_t batch = proc_start(p);
  ASSERT_GT(batch, 0);
  std::vector<pid_t> kids;
  EXPECT_TRUE(wait_until([&] { return (kids = proc_children(batch)).size() == 2; }, 30000));
  ASSERT_EQ(proc_end(batch), 0);
  EXPECT_EQ(wait_for_exit(batch, 30000), 1);
  for (pid_t k : kids)
    EXPECT_TRUE(wait_until([k] { return !proc_alive(k); }, 30000)) << "child " << k << " outlived the batch";
  /* one file alone, for the bytes every copy's images have */
  RUN_RESULT_S clean = render({dir + "/s0.bam", "--format", "webp", "--scale", "8", "--out", dir + "/clean"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  for (const std::string &n : dir_names(dir + "/o")) {
    EXPECT_EQ(n.find(".tmp-"), std::string::npos) << n << " left";
    std::string leaf = "s0" + n.substr(n.find('_'));
    EXPECT_TRUE(read_bytes(dir + "/o/" + n) == read_bytes(dir + "/clean/" + leaf)) << n << " cut";
  }
}

}  // namespace
