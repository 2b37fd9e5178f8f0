/*
** kav_render against the viewer: the same rows give the same files as S.
*/
#include <dirent.h>
#include <stdio.h>
#include <algorithm>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "e2e/viewer.h"
#include "support/headless.h"
#include "support/process.h"

namespace {

// Picks names by their shape, since the viewer's folder also holds what Esc writes, such as
// sample.pcx and sample_screen.pcx. The result is sorted because readdir gives no set order and
// the caller compares two lists.
std::vector<std::string> pcx_files(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  for (struct dirent *e; d && (e = readdir(d));) {
    std::string n = e->d_name;
    int d_, f_;
    char tail[8] = "";
    // The last "_d" is taken, so one earlier in the animation's own name does no harm:
    // sample_d003_f007.pcx scans as 3, 7 and ".pcx".
    size_t at = n.rfind("_d");
    if ((at != std::string::npos && sscanf(n.c_str() + at, "_d%3d_f%3d%4s", &d_, &f_, tail) == 3 &&
         std::string(tail) == ".pcx") ||
        n.find("_pivot.pcx") != std::string::npos)
      names.push_back(n);  /* what S writes: frames and the pivot image */
  }
  if (d) closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void check_parity(const std::string &source) {
  std::string dir = scratch_dir();
  std::string name = source.substr(source.rfind('/') + 1);
  std::string anim = dir + "/" + name;
  // A copy in a scratch folder, as the viewer writes its files beside the animation.
  write_bytes(anim, read_bytes(source));
  VIEWER_S v;
  ASSERT_EQ(viewer_start(&v, {anim}), 0);
  ASSERT_EQ(viewer_wait_window(), 0);
  // Moves layer 1 from row 0 to row 1 before the export, the same choice as --layer 1=1 below.
  viewer_key("Right");
  viewer_key("s");
  viewer_send("Escape");
  std::string out;
  ASSERT_EQ(viewer_wait(&v, &out), 0) << out;
  mkdir((dir + "/render").c_str(), 0777);
  RUN_RESULT_S r = run_program(KAV_RENDER, {anim, "--format", "pcx", "--layer", "1=1",
                                            "--out", dir + "/render"}, test_cwd());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rendered = pcx_files(dir + "/render");
  ASSERT_FALSE(rendered.empty());
  for (const std::string &f : rendered) {
    std::vector<uint8_t> mine = read_bytes(dir + "/render/" + f), viewer = read_bytes(dir + "/" + f);
    ASSERT_FALSE(viewer.empty()) << f << " not written by the viewer";
    EXPECT_TRUE(mine == viewer) << f << " differs";
  }
  // The loop looks up only kav_render's names; equal lists also rule out a frame that the viewer
  // alone wrote.
  EXPECT_EQ(pcx_files(dir), rendered);
}

TEST(RenderParity, SampleMatchesTheViewersExport) {
  check_parity(KAV_SOURCE "/samples/sample.bam");
}

TEST(RenderParity, CorpusCreatureMatchesTheViewersExport) {
  std::string creature = corpus_file("CHMB1G11.BAM");
  if (creature.empty()) GTEST_SKIP() << "no corpus beside the project";
  check_parity(creature);
}

}  // namespace
