/*
** kav_render with many files: each worked on in a process of its own, the
** blocks of lines in command-line order, one summing-up line, the same
** files whatever the number of jobs.
*/
#include "support/json.h"
#include "render_support.h"

namespace {

/* Lines of a text. */
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    // A last line without a newline runs to the end of the text, and at then lands one past the
    // size, which ends the loop. So "a\nb" and "a\nb\n" both give two lines, and an empty text
    // gives none.
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// counts[d] is the number of frames under d, each number padded to three digits. Stem "sample"
// with {8, 8, 8, 8} gives sample_d000_f000 to sample_d003_f007 and then the pivot: 33 names,
// already in byte order.
std::vector<std::string> frame_names(const std::string &stem, const std::vector<int> &counts,
                                     const char *ext) {
  std::vector<std::string> names;
  char name[64];
  for (size_t d = 0; d < counts.size(); d++)
    for (int f = 0; f < counts[d]; f++) {
      // snprintf cuts a name at 63 characters, so stems must stay short.
      snprintf(name, sizeof name, "%s_d%03zu_f%03d%s", stem.c_str(), d, f, ext);
      names.push_back(name);
    }
  names.push_back(stem + "_pivot" + ext);
  return names;
}

TEST(RenderMany, BrokenFilesAmongGoodOnes) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/walk.bam", bamw_build(layered_fixture(0)));
  // 23 bytes, one short of the header that the message checked below speaks of.
  write_bytes(dir + "/bad.bam", BYTES(23, 7));
  std::string missing = dir + "/missing.bam", bad = dir + "/bad.bam";
  RUN_RESULT_S r = render({SAMPLE_PATH, missing, dir + "/walk.bam", bad, BAMC_PATH, "--jobs", "4",
                           "--format", "pcx", "--out", dir + "/out"});
  // One failed file is enough for status 1, though the good files are still written.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  /* the broken files' blocks in their order, then the summing-up; nothing of the good ones */
  std::vector<std::string> lines = lines_of(r.err);
  // One line at least for each broken file and one for the summing-up; it also keeps lines.back()
  // valid.
  ASSERT_GE(lines.size(), 3u) << r.err;
  size_t k = 0;
  // rfind from position 0 matches only a line that starts with the prefix. k stops at the first
  // line about something else, and the next loop goes on from there, so blocks that were
  // interleaved or swapped would leave k short of the last line.
  for (; k < lines.size() && lines[k].rfind("kav_render: " + missing + ": ", 0) == 0; k++) {}
  EXPECT_GE(k, 1u) << r.err;
  size_t second = k;
  for (; k < lines.size() && lines[k].rfind("kav_render: " + bad + ": ", 0) == 0; k++) {}
  EXPECT_GE(k, second + 1) << r.err;
  EXPECT_NE(r.err.find("can't read " + missing), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("shorter than its 24-byte header"), std::string::npos) << r.err;
  ASSERT_EQ(k, lines.size() - 1) << r.err;
  /* 33 images of each sample, 5 of the fixture: its pictureless frame writes none */
  EXPECT_EQ(lines.back(), "kav_render: 5 files, 71 images written, 2 failed");

  std::vector<std::string> want = frame_names("sample", {8, 8, 8, 8}, ".pcx");
  std::vector<std::string> more = frame_names("sample_bamc", {8, 8, 8, 8}, ".pcx");
  want.insert(want.end(), more.begin(), more.end());
  // The second cycle goes from f000 to f002: the pictureless frame leaves a gap, and later frames
  // keep their numbers.
  for (const char *n : {"walk_d000_f000.pcx", "walk_d000_f001.pcx", "walk_d001_f000.pcx",
                        "walk_d001_f002.pcx", "walk_pivot.pcx"})
    want.push_back(n);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names_in(dir + "/out"), want);

  // The sample rendered alone is the reference: its files must match, byte for byte, those made
  // beside other files and failures.
  RUN_RESULT_S one = render({SAMPLE_PATH, "--format", "pcx", "--out", dir + "/one"});
  ASSERT_EQ(one.status, 0);
  for (const std::string &n : names_in(dir + "/one"))
    EXPECT_TRUE(read_bytes(dir + "/one/" + n) == read_bytes(dir + "/out/" + n)) << n;
}

TEST(RenderMany, OneJobAndFourWriteTheSameFiles) {
  std::string dir = scratch_dir();
  std::vector<std::string> files = {SAMPLE_PATH, BAMC_PATH};
  for (int v = 0; v < 4; v++) {
    BAMW_S b = layered_fixture(v % 2);
    // 7, 67, 127 and 187, all within a byte. The fixture alternates between two variants, so
    // without this walk0 and walk2 would be equal and a mix-up of their images would go unseen.
    b.pal[5][0] = (uint8_t)(60 * v + 7);  /* each a colour of its own */
    std::string name = dir + "/walk" + std::to_string(v) + ".bam";
    write_bytes(name, bamw_build(b));
    files.push_back(name);
  }
  std::string creature = corpus_file("CHMB1G11.BAM");
  if (!creature.empty()) files.push_back(creature);
  for (const char *format : {"png", "gif"}) {
    std::vector<std::string> one = files, four = files;
    for (auto *args : {&one, &four}) {
      // The address tells which list is being filled, giving folders such as png1 and png4.
      std::string to = dir + "/" + format + (args == &one ? "1" : "4");
      args->insert(args->end(), {"--format", format, "--layer", "1=20", "--out", to, "--jobs",
                                 args == &one ? "1" : "4"});
    }
    RUN_RESULT_S a = render(one), b = render(four);
    EXPECT_EQ(a.status, 0) << a.err;
    // The two runs write to different folders, so equal text also means that no message names the
    // folder.
    EXPECT_EQ(a.err, b.err);
    std::vector<std::string> names = names_in(dir + "/" + format + "1");
    EXPECT_GT(names.size(), 10u);
    // Stops here on a difference, so that the loop below reads only names present in both folders.
    ASSERT_EQ(names, names_in(dir + "/" + format + "4"));
    for (const std::string &n : names)
      EXPECT_TRUE(read_bytes(dir + "/" + format + "1/" + n) == read_bytes(dir + "/" + format + "4/" + n))
          << n;
  }
}

TEST(RenderMany, SameOutputNamesRefusedBeforeAnyWork) {
  std::string dir = scratch_dir();
  for (const char *sub : {"/a", "/b"}) {
    ASSERT_EQ(test_make_folders(dir + sub), 0);
    write_bytes(dir + sub + "/walk.bam", read_bytes(SAMPLE_PATH));
  }
  // Same stem, other extension: a clash for images, which are named by the stem, but not for BAM
  // output, which keeps the whole file name.
  write_bytes(dir + "/a/walk.bmc", read_bytes(SAMPLE_PATH));
  std::string out = dir + "/out";
  struct Case { std::vector<std::string> args; int status; } cases[] = {
    {{dir + "/a/walk.bam", dir + "/b/walk.bam", "--out", out}, 2},
    {{dir + "/a/walk.bam", dir + "/a/walk.bmc", "--format", "gif", "--out", out}, 2},
    {{dir + "/a/walk.bam", dir + "/b/walk.bam", "--format", "bam", "--out", out}, 2},
    {{dir + "/a/walk.bam", dir + "/a/walk.bam", "--format", "pcx", "--out", out}, 2},
  };
  for (const Case &c : cases) {
    RUN_RESULT_S r = render(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find("would write the same names into " + out), std::string::npos) << r.err;
    // The refusal comes before the output folder is made; the cases share one path, so each must
    // leave it absent for the next.
    EXPECT_FALSE(file_exists(out));
  }
  /* different names, as BAM files: both written */
  RUN_RESULT_S r = render({dir + "/a/walk.bam", dir + "/a/walk.bmc", "--format", "bam", "--out", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"walk.bam", "walk.bmc"}));
}

TEST(RenderMany, InfoOfEveryFile) {
  std::string missing = "no/such.bam";
  RUN_RESULT_S r = render({SAMPLE_PATH, missing, BAMC_PATH, "--info", "--json"});
  EXPECT_EQ(r.status, 1);
  bool ok;
  JSON_S j = json_parse(r.out, &ok);
  ASSERT_TRUE(ok) << r.out;
  // Reports keep command-line order and close up over the failure, so j[1] is the third argument.
  ASSERT_EQ(j.items.size(), 2u) << "the file that failed has no report";
  EXPECT_EQ(j[0]["file"].text, SAMPLE_PATH);
  EXPECT_EQ(j[1]["file"].text, BAMC_PATH);
  EXPECT_TRUE(j[1]["compressed"].truth);
  EXPECT_EQ(lines_of(r.err).back(), "kav_render: 3 files, 1 failed");

  RUN_RESULT_S text = render({SAMPLE_PATH, BAMC_PATH, "--info"});
  EXPECT_EQ(text.status, 0);
  // The comma after BAM matters: without it the pattern would also match a BAMC report.
  size_t first = text.out.find(std::string("==> ") + SAMPLE_PATH + " <==\nBAM, ");
  size_t second = text.out.find(std::string("==> ") + BAMC_PATH + " <==\nBAMC, ");
  EXPECT_EQ(first, 0u) << text.out;
  // npos is the largest size_t and would pass the comparison below, so it is ruled out first.
  EXPECT_NE(second, std::string::npos) << text.out;
  EXPECT_GT(second, first);
}

}  // namespace
