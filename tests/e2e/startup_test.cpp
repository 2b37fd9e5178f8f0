/*
** Start-up, end to end: the command line, start-up failures, a real run
** ended by Esc, and life without a display.
*/
#include <gtest/gtest.h>
#include "bam_write.h"
#include "e2e/viewer.h"
#include "support/headless.h"

namespace {

const char *USAGE = "syntaxe : kav_colors <file.bam> [-fullscreen]\n";

// Writes a valid animation of one 20 x 30 frame in one cycle, so that start-up tests do not depend
// on outside files.
std::string small_anim_file(const std::string &dir) {
  BAMW_S b = bamw_new();
  BYTES px(20 * 30, 0);
  // Every seventh pixel, from 0, is index 0 and the others are 200, so the frame has both gaps and
  // visible pixels.
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i % 7 ? 200 : 0);
  bamw_add_entry(&b, 20, 30, 10, 28, px, 0);
  bamw_add_cycle(&b, {0});
  std::string path = dir + "/small.bam";
  write_bytes(path, bamw_build(b));
  return path;
}

TEST(Startup, UsageLine) {
  // The same result with and without DISPLAY shows that the argument check does not need a screen.
  for (int with_display = 0; with_display < 2; with_display++) {
    std::string out;
    EXPECT_EQ(viewer_run({}, &out, with_display), 0);
    EXPECT_EQ(out, USAGE);
    EXPECT_EQ(viewer_run({"a.bam", "-fullscreen", "x"}, &out, with_display), 0);
    EXPECT_EQ(out, USAGE);
  }
}

TEST(Startup, FileFailures) {
  std::string dir = scratch_dir();
  std::string missing = dir + "/missing.bam";
  std::string bad = dir + "/bad.bam";
  // One byte short of the 24-byte header and without a signature, so the expected output has a
  // message for each.
  write_bytes(bad, BYTES(23, 1));
  // The outputs are compared whole, so the order of the messages counts too. A lone "-fullscreen"
  // is taken as the file name.
  struct Case { std::vector<std::string> args; std::string out; } cases[] = {
    {{missing}, "read_file_in_mem() : can't open " + missing + "\ncan't read " + missing + "\n"},
    {{"-fullscreen"}, "read_file_in_mem() : can't open -fullscreen\ncan't read -fullscreen\n"},
    {{bad}, "bam_decode_frames() : BAM data of 23 bytes is shorter than its 24-byte header\n"
            "can't decode the BAM\n" + bad + " does not start with \"BAM V1  \" or \"BAMCV1  \": "
            "not a BAM file?\n"},
  };
  // File errors must come out the same without a display, so the file has to be read before the
  // graphics start.
  for (const Case &c : cases)
    for (int with_display = 0; with_display < 2; with_display++) {
      std::string out;
      EXPECT_EQ(viewer_run(c.args, &out, with_display), 1) << c.args[0];
      EXPECT_EQ(out, c.out);
    }
}

TEST(Startup, NoDisplayEndsWithOneLine) {
  // The animation is valid, which leaves the missing display as the cause of the exit status 1.
  std::string path = small_anim_file(scratch_dir());
  std::string out;
  EXPECT_EQ(viewer_run({path}, &out, 0), 1);
  EXPECT_EQ(out, "can't initialise the graphics library: no display (DISPLAY is not set)\n");
}

TEST(Startup, EscEndsARealRun) {
  std::string dir = scratch_dir();
  std::vector<std::string> files = {small_anim_file(dir)};
  std::string creature = corpus_file("CHMB1G11.BAM");
  // Without the corpus file the test still runs on the small animation alone.
  if (!creature.empty()) {  /* a copy: the viewer writes beside what it opens */
    files.push_back(dir + "/CHMB1G11.BAM");
    write_bytes(files.back(), read_bytes(creature));
  }
  for (const std::string &f : files) {
    VIEWER_S v;
    ASSERT_EQ(viewer_start(&v, {f}), 0);
    // Esc is sent only once the status line is drawn, when the loop is running to take it.
    ASSERT_EQ(viewer_wait_window(), 0) << f;
    viewer_send("Escape");
    std::string out;
    // 0 is a normal exit; death by a signal or a timeout would give a negative result from
    // viewer_wait.
    EXPECT_EQ(viewer_wait(&v, &out), 0) << f;
    EXPECT_EQ(out, "") << f;
  }
}

}  // namespace
