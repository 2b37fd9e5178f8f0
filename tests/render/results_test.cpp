/*
** Results that reach the summary and the reports as they are: every file's
** under its own name when they finish out of order, recoloured BAM files
** counted as images, names the JSON reports must escape, and which runs end
** with the summing-up line and how it counts.
*/
#include "support/json.h"
#include "render_support.h"

namespace {

/* An animation whose pictures take a while to decode: `n` raw entries of
   side x side pixels, one cycle. */
BYTES slow_animation(int n, int side) {
  BAMW_S b = bamw_new();
  std::vector<int> entries;
  BYTES pixels((size_t)side * side, 7);
  for (int i = 0; i < n; i++) entries.push_back(bamw_add_entry(&b, side, side, 0, 0, pixels, 1));
  bamw_add_cycle(&b, entries);
  return bamw_build(b);
}

TEST(RenderResults, EachFileUnderItsOwnNameWhenTheyFinishOutOfOrder) {
  std::string dir = scratch_dir();
  const std::string slow = dir + "/slow.bam", small = dir + "/small.bam", sample = dir + "/sample.bam",
                    broken = dir + "/broken.bam";
  write_bytes(slow, slow_animation(24, 1024));
  write_bytes(small, bamw_build(layered_fixture(0)));
  write_bytes(sample, read_bytes(SAMPLE_PATH));
  write_bytes(broken, BYTES{'B', 'A', 'M', ' ', 'V', '1', ' ', ' ', 1});
  /* the slow file first: the others end while it is still decoding */
  const std::vector<std::string> files = {slow, small, broken, sample};
  std::string want_out, want_err;
  for (size_t i = 0; i < files.size(); i++) {
    RUN_RESULT_S alone = render({files[i], "--info"});
    if (!alone.out.empty()) want_out += (want_out.empty() ? "" : "\n") + ("==> " + files[i] + " <==\n") + alone.out;
    /* alone its lines lead with the program; among many, with the file too */
    for (size_t at = 0; (at = alone.err.find("kav_render: ", at)) != std::string::npos;)
      alone.err.replace(at, 12, "kav_render: " + files[i] + ": "), at += 12 + files[i].size() + 2;
    want_err += alone.err;
  }
  RUN_RESULT_S r = render({"--info", "--jobs", "4", slow, small, broken, sample});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, want_out);
  EXPECT_EQ(r.err, want_err + "kav_render: 4 files, 1 failed\n");

  r = render({"--jobs", "4", "--out", dir + "/png", slow, small, broken, sample});
  EXPECT_EQ(r.status, 1);
  /* 24 + 1 images, 4 + 1, none, 32 + 1 */
  EXPECT_EQ(r.err.substr(r.err.rfind("kav_render: 4 files")), "kav_render: 4 files, 63 images written, 1 failed\n");
  EXPECT_NE(r.err.find("kav_render: " + broken + ": can't decode the BAM\n"), std::string::npos) << r.err;
}

TEST(RenderResults, RecolouredBamFilesAreCountedAsImages) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/a.bam", read_bytes(SAMPLE_PATH));
  write_bytes(dir + "/b.bam", read_bytes(BAMC_PATH));
  RUN_RESULT_S r = render({"--format", "bam", "--out", dir + "/out", dir + "/a.bam", dir + "/b.bam"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kav_render: 2 files, 2 images written, 0 failed\n");
  EXPECT_EQ(names_in(dir + "/out"), (std::vector<std::string>{"a.bam", "b.bam"}));
}

TEST(RenderResults, JsonReportsEscapeTheNames) {
  std::string dir = scratch_dir();
  /* where a name holds no quote or tab, its backslashes separate folders */
  std::vector<std::string> names = {dir + "/mods\\x/walk.bam"};
  if (TEST_UNIX) names.insert(names.end(), {dir + "/say \"hi\"/walk.bam", dir + "/tab\there.bam"});
  for (const std::string &name : names) {
    ASSERT_EQ(test_make_folders(name.substr(0, name.rfind('/'))), 0);
    write_bytes(name, read_bytes(SAMPLE_PATH));
    RUN_RESULT_S r = render({name, "--info", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    bool ok;
    JSON_S j = json_parse(r.out, &ok);
    ASSERT_TRUE(ok) << r.out.substr(0, 200);
    EXPECT_EQ(j["file"].text, name);
  }
  /* all of them and the first again: a batch of many however few there are */
  std::vector<std::string> all = names;
  all.push_back(names[0]);
  all.insert(all.begin(), {"--info", "--json"});
  RUN_RESULT_S r = render(all);
  ASSERT_EQ(r.status, 0) << r.err;
  bool ok;
  JSON_S j = json_parse(r.out, &ok);
  ASSERT_TRUE(ok) << r.out.substr(0, 200);
  ASSERT_EQ(j.items.size(), all.size() - 2);
  for (size_t i = 0; i + 2 < all.size(); i++) EXPECT_EQ(j[(int)i]["file"].text, all[i + 2]);
}

/* The summing-up line ends a run of more than one file or of a folder, never
   one of a single file, --gallery or not; a count of one takes the singular. */
TEST(RenderResults, SummingUpLineForManyFilesAndFoldersAlone) {
  std::string dir = scratch_dir();
  ASSERT_EQ(test_make_folders(dir + "/one"), 0);
  write_bytes(dir + "/one/a.bam", read_bytes(SAMPLE_PATH));
  write_bytes(dir + "/b.bam", read_bytes(SAMPLE_PATH));
  write_bytes(dir + "/bad.bam", BYTES{'B', 'A', 'M', ' ', 'V', '1', ' ', ' ', 1});
  const std::string R = "kav_render: ", decode = "can't decode the BAM\n";
  const std::vector<std::string> one = {"--dir", "0", "--frame", "0", "--out", "o"};
  auto with = [&one](std::vector<std::string> args) {
    args.insert(args.end(), one.begin(), one.end());
    return args;
  };
  const struct {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::string last;  /* the last line of standard error, or "" for none at all */
  } rows[] = {
    {"one file", with({"b.bam"}), 0, ""},
    {"one file, --gallery", with({"b.bam", "--gallery"}), 0, ""},
    {"one file that fails", with({"bad.bam"}), 1, R + decode},
    {"one file that fails, --gallery", with({"bad.bam", "--gallery"}), 1, R + "bad.bam: " + decode},
    {"one file, --info", {"b.bam", "--info"}, 0, ""},
    {"a folder of one file", with({"one"}), 0, R + "1 file, 1 image written, 0 failed\n"},
    {"a folder of one file, --gallery", with({"one", "--gallery"}), 0,
     R + "1 file, 1 image written, 0 failed\n"},
    {"a folder of one file, --info", {"one", "--info"}, 0, R + "1 file, 0 failed\n"},
    {"two files, one failed", with({"b.bam", "bad.bam"}), 1, R + "2 files, 1 image written, 1 failed\n"},
    {"the same file twice, --info", {"b.bam", "b.bam", "--info"}, 0, R + "2 files, 0 failed\n"},
    {"two files, direction 0 of 8 frames each", {"b.bam", "one", "--dir", "0", "--out", "o"}, 0,
     R + "2 files, 16 images written, 0 failed\n"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    test_remove_tree(dir + "/o");
    RUN_RESULT_S r = render(row.args, dir);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(last_line(r.err), row.last) << r.err;
  }
}

}  // namespace
