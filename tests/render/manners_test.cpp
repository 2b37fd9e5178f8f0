/*
** kav_render's manners: layers as the viewer has them, the gradient library
** found from the build tree, and the usual command-line conventions.
*/
#include <stdlib.h>
#include "render_support.h"

namespace {

/* --layer for a layer the frames don't use: one line (one for all such
   layers), and the files are those of a run without it. --swatches for it is refused. */
TEST(RenderManners, UnusedLayerIsLeftOff) {
  std::string dir = scratch_dir();
  std::string anim = dir + "/walk.bam";
  write_bytes(anim, bamw_build(layered_fixture(0)));
  RUN_RESULT_S plain = render({anim, "--format", "pcx", "--out", dir + "/plain"});
  RUN_RESULT_S asked = render({anim, "--format", "pcx", "--out", dir + "/asked", "--layer", "3=5"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(asked.status, 0);
  EXPECT_EQ(asked.err, "kav_render: layer 3 is not used by the frames; left off\n");
  std::vector<std::string> names = names_in(dir + "/plain");
  ASSERT_EQ(names, names_in(dir + "/asked"));
  for (const std::string &n : names)
    EXPECT_TRUE(read_bytes(dir + "/plain/" + n) == read_bytes(dir + "/asked/" + n)) << n;
  RUN_RESULT_S three = render({anim, "--format", "pcx", "--out", dir + "/three", "--layer", "5=1",
                               "--layer", "3=5", "--layer", "1=2", "--layer", "4=0"});
  EXPECT_EQ(three.err, "kav_render: layers 3, 4 and 5 are not used by the frames; left off\n")
      << "one line for them all";
  RUN_RESULT_S bam = render({anim, "--format", "bam", "--out", dir + "/bam", "--layer", "3=5",
                             "--off", "1"});
  EXPECT_EQ(bam.status, 0);
  EXPECT_TRUE(read_bytes(dir + "/bam/walk.bam") == read_bytes(anim)) << "no ramp written";

  RUN_RESULT_S sw = render({anim, "--swatches", "3", "--out", dir + "/sw"});
  EXPECT_EQ(sw.status, 2);
  EXPECT_NE(sw.err.find("layer 3 is not used by the frames"), std::string::npos) << sw.err;
  EXPECT_TRUE(names_in(dir + "/sw").empty());
}

/* Run from anywhere in the build tree, the source tree's data/ is found;
   a library that is nowhere is named with every place looked in. */
TEST(RenderManners, GradientLibraryFromTheBuildTree) {
  std::string dir = scratch_dir();
  RUN_RESULT_S r = render({SAMPLE_PATH, "--dir", "0", "--frame", "0"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir + "/sample_d000_f000.png"));
  /* the hint about --gradients only where it was not given (an empty one finds it) */
  const struct { std::vector<std::string> more; std::string line; } cases[] = {
    {{}, "no gradient library in " + dir + "/nowhere; name its folder with --gradients\n"},
    {{"--gradients", ""}, "no gradient library in " + dir + "/nowhere\n"},
    {{"--gradients", dir + "/gone"}, "no gradient library in " + dir + "/gone (given with --gradients)\n"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {SAMPLE_PATH, "--out", dir + "/o"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    RUN_RESULT_S none = run_program(KAV_RENDER, args, dir, 60000,
                                    {"KAV_GRADIENTS=" + dir + "/nowhere"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.substr(none.err.find('\n') + 1), "kav_render: " + c.line) << none.err;
  }
  EXPECT_FALSE(file_exists(dir + "/o"));
}

TEST(RenderManners, CommandLine) {
  std::string dir = scratch_dir();
  RUN_RESULT_S v = render({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("kav_render ") + KAV_VERSION + "\n");
  RUN_RESULT_S h = render({"-h"}), help = render({"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out, help.out);

  /* after --, a name that begins with '-' is a file; --out makes its parents */
  write_bytes(dir + "/-odd.bam", read_bytes(SAMPLE_PATH));
  RUN_RESULT_S odd = render({"--out", "a/b/c", "--dir", "1", "--", "-odd.bam"}, dir);
  EXPECT_EQ(odd.status, 0) << odd.err;
  EXPECT_TRUE(file_exists(dir + "/a/b/c/-odd_d001_f007.png"));
  write_bytes(dir + "/plain", BYTES{1});
  RUN_RESULT_S blocked = render({SAMPLE_PATH, "--out", dir + "/plain/x/y"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("can't write into " + dir + "/plain/x/y : Not a directory"),
            std::string::npos) << blocked.err;

  struct Case { std::vector<std::string> args; const char *err; } cases[] = {
    {{SAMPLE_PATH, "--bogus"}, "unknown option: --bogus"},
    {{SAMPLE_PATH, "--bogus=3"}, "unknown option: --bogus"},
    {{SAMPLE_PATH, "-x"}, "unknown option: -x"},
    {{SAMPLE_PATH, "--out"}, "--out wants a value"},
    {{SAMPLE_PATH, "--fps", "10"}, "--fps goes with --format gif"},
    {{SAMPLE_PATH, "--format", "gif", "--fps", "0"}, "--fps is 1 to 50"},
    {{SAMPLE_PATH, "--format", "gif", "--fps", "51"}, "--fps is 1 to 50"},
    {{SAMPLE_PATH, "--format", "gif", "--sheet"}, "--sheet doesn't go with --format gif"},
    {{SAMPLE_PATH, "--format", "gif", "--frame", "1"}, "--frame doesn't go with --format gif"},
    {{SAMPLE_PATH, "--jobs", "0"}, "--jobs is 1 to 256"},
    {{SAMPLE_PATH, "--sheet", "--swatches", "1"}, "don't go together"},
    /* a layer given a row and switched off, in either order, the last of each named */
    {{SAMPLE_PATH, "--layer", "3=56", "--off", "3"}, "--layer 3=56 and --off 3 don't go together"},
    {{"--off", "3", SAMPLE_PATH, "--layer=3=56"}, "--layer 3=56 and --off 3 don't go together"},
    {{SAMPLE_PATH, "--layer", "3=9", "--off", "03", "--layer", "03=56", "--layer", "1=2"},
     "--layer 03=56 and --off 03 don't go together"},
    {{SAMPLE_PATH, "--json"}, "--json goes with --info"},
    {{"--out", dir}, "no animation file given"},
  };
  for (const Case &c : cases) {
    RUN_RESULT_S r = render(c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "");
    std::string line = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(line.rfind("kav_render: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.err), std::string::npos) << line;
    EXPECT_NE(line.substr(line.size() - 1), ":") << "a colon with nothing after it: " << line;
    EXPECT_NE(line.substr(line.size() - 2), ": ") << "a colon with nothing after it: " << line;
  }
}

}  // namespace
