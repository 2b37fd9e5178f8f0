/*
** One whole run of the real viewer under valgrind: start-up, a few keys, S,
** Esc. No invalid read or write, no use of what was never set, nothing
** definitely lost.
*/
#include <stdlib.h>
#include <gtest/gtest.h>
#include "e2e/viewer.h"
#include "support/headless.h"

namespace {

TEST(Memcheck, WholeRunUnderValgrind) {
#ifdef KAV_SANITIZED
  GTEST_SKIP() << "valgrind can't run a sanitized program; that build checks itself";
#endif
  ASSERT_EQ(system("valgrind --version >/dev/null 2>&1"), 0)
      << "valgrind is missing (script/test installs it)";
  std::string source = corpus_file("CHMB1G11.BAM");
  if (source.empty()) source = KAV_SOURCE "/samples/sample.bam";
  std::string dir = scratch_dir();
  std::string anim = dir + "/" + source.substr(source.rfind('/') + 1);
  write_bytes(anim, read_bytes(source));  /* the viewer writes beside it */
  std::string log = dir + "/valgrind.log";

  VIEWER_HOW_S how;
  /* fair scheduling: the loop's wait for a key release spins, and the
     default lock would starve the thread that reads the keyboard */
  how.wrapper = {"valgrind", "--fair-sched=yes", "--leak-check=full",
                 "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
                 "--error-exitcode=99", "--num-callers=40",
                 "--suppressions=" KAV_SOURCE "/tests/support/valgrind.supp",
                 "--log-file=" + log};
  VIEWER_S v;
  ASSERT_EQ(viewer_start_how(&v, how, {anim}), 0);
  ASSERT_EQ(viewer_wait_window(60000), 0);
  /* every iteration is many times slower here: each key's effect is waited
     for long */
  for (const char *k : {"Right", "Down", "Next", "End", "p", "s"}) viewer_key(k, 0, "", 120000);
  viewer_send("Escape");
  std::string out;
  EXPECT_EQ(viewer_wait(&v, &out, 180000), 0) << out << "\nvalgrind's report: " << log;
  EXPECT_EQ(out, "");

  std::vector<uint8_t> bytes = read_bytes(log);
  std::string report(bytes.begin(), bytes.end());
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
  EXPECT_TRUE(report.find("definitely lost: 0 bytes") != std::string::npos ||
              report.find("All heap blocks were freed") != std::string::npos) << report;

  /* the keys reached it: a row, a direction, the cross, the export */
  std::string stem = anim.substr(0, anim.size() - 4);
  std::vector<uint8_t> user = read_bytes(stem + "_user.bin");
  ASSERT_EQ(user.size(), 42u);
  EXPECT_GT((int16_t)(user[4] | user[5] << 8), 0) << "Right moved layer 1's row";
  EXPECT_GT((int32_t)test_le32(user, 30), 0) << "End moved the direction";
  EXPECT_EQ((int32_t)test_le32(user, 38), 0) << "P hid the cross";
  EXPECT_TRUE(file_exists(stem + "_d000_f000.pcx")) << "S exported the frames";
  EXPECT_TRUE(file_exists(stem + "_pivot.pcx"));
}

}  // namespace
