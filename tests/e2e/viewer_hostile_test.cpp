/*
** A hostile machine around the viewer: its X server gone while it idles or
** plays, or its window killed; its standard output full; names with
** control characters in its lines; gradient library
** entries that are no regular file or too big, for both programs. Each run
** ends by itself, with its line and status, and leaves no file behind.
*/
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "e2e/viewer.h"
#include "layers/layers.h"
#include "support/headless.h"
#include "support/process.h"

namespace {

/* `cmd` run with DISPLAY=display: its standard output, "" when it failed. */
std::string output_of(const std::string &display, const std::string &cmd) {
  FILE *p = popen(("DISPLAY=" + display + " " + cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return "";
  std::string got;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
  return pclose(p) == 0 ? got : "";
}

/* The viewer's window as a picture's bytes, "" while there is none. */
std::string grab(const std::string &display) { return output_of(display, KAV_GRAB_WINDOW); }

/* Wait until the window shows, then until two grabs in a row are alike
   (`moving` 0) or differ (`moving` 1). 0, or -1 at the deadline. */
int wait_screen(const std::string &display, int moving, int timeout_ms = 15000) {
  std::string before;
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    std::string now = grab(display);
    if (!now.empty() && !before.empty() && (now != before) == (moving != 0)) return 0;
    before = now;
    usleep(50 * 1000);
  }
  return -1;
}

struct LOST_S {
  const char *name;
  int play;        /* Space first, and the frames seen moving */
  int kill_window; /* the window killed (xdotool windowkill), not the server */
};

void PrintTo(const LOST_S &row, std::ostream *os) { *os << row.name; }

class XConnectionLost : public ::testing::TestWithParam<LOST_S> {};

/* Xlib's own line, status 1: no abort, no core, nothing freed under the
   loop (the sanitizer build sees a use after free), no file written. */
TEST_P(XConnectionLost, EndsWithXlibsLineAndStatusOne) {
  const LOST_S &row = GetParam();
  std::string display;
  pid_t server = xvfb_start(-1, &display);
  ASSERT_GT(server, 0);
  std::string dir = scratch_dir();
  write_bytes(dir + "/walk.bam", read_bytes(KAV_SOURCE "/samples/sample.bam"));
  VIEWER_HOW_S how;
  how.display = display;
  how.cwd = dir;
  VIEWER_S v;
  ASSERT_EQ(viewer_start_how(&v, how, {"walk.bam"}), 0);
  int shown = wait_screen(display, 0);
  if (shown == 0 && row.play) {
    output_of(display, "xdotool key --delay 40 space");
    shown = wait_screen(display, 1);
  }
  if (row.kill_window) output_of(display, "xdotool search --onlyvisible --name . windowkill");
  kill(server, SIGKILL);
  waitpid(server, NULL, 0);
  std::string out;
  int status = viewer_wait(&v, &out);
  EXPECT_EQ(shown, 0) << "the window never showed, or never moved";
  EXPECT_EQ(status, 1) << out;  /* a signal is -1000 - its number */
  /* Xlib's own words: which of its two lines depends on whether bytes
     were still waiting on the connection when it broke, which the timing
     of the kill decides */
  std::string broken = "X connection to " + display + " broken (explicit kill or server shutdown).\r\n";
  std::string fatal = "XIO:  fatal IO error ";
  EXPECT_TRUE(out == broken ||
              (out.compare(0, fatal.size(), fatal) == 0 &&
               out.find(" on X server \"" + display + "\"\r\n      after ") != std::string::npos &&
               out.size() > 2 && out.compare(out.size() - 2, 2, "\r\n") == 0))
      << out;
  EXPECT_EQ(dir_names(dir), std::vector<std::string>{"walk.bam"});
}

const LOST_S lost_rows[] = {
  {"Idle", 0, 0},
  {"Playing", 1, 0},
  {"WindowKilled", 0, 1},
  {"WindowKilledWhilePlaying", 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Ways, XConnectionLost, ::testing::ValuesIn(lost_rows),
                         [](const ::testing::TestParamInfo<LOST_S> &i) { return i.param.name; });

/* Names with control characters in the viewer's lines: escaped as
   kav_render's are, so that none colours the terminal or forges a line. */
TEST(ControlNames, ShownEscapedInTheViewersLines) {
  const struct { std::string name; BYTES bytes; std::string out; } cases[] = {
    {"no\x1b[31m.bam", {}, "read_file_in_mem() : can't open no\\x1b[31m.bam\ncan't read no\\x1b[31m.bam\n"},
    {"b\nc.bam", BYTES(24, 'X'),
     "bam_decode_frames() : palette offset (1482184792) is behind EOF (24)\ncan't decode the BAM\n"
     "b\\x0ac.bam does not start with \"BAM V1  \" or \"BAMCV1  \": not a BAM file?\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.out);
    std::string dir = scratch_dir();
    if (!c.bytes.empty()) write_bytes(dir + "/" + c.name, c.bytes);
    VIEWER_HOW_S how;
    how.cwd = dir;
    how.with_display = 0;  /* the file fails before any window */
    VIEWER_S v;
    ASSERT_EQ(viewer_start_how(&v, how, {c.name}), 0);
    std::string out;
    EXPECT_EQ(viewer_wait(&v, &out), 1);
    EXPECT_EQ(out, c.out);
  }
}

/* What only prints and ends: status 1 once its text is lost, with a line
   on standard error; 0 when it is out. */
TEST(LostOutput, UsageHelpAndVersionOnAFullDisk) {
  const struct { const char *args, *what; } cases[] = {
    {"--help", "the help"},
    {"-h", "the help"},
    {"--version", "the version"},
    {"", "the usage line"},
    {"a.bam -fullscreen x", "the usage line"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    std::string run = std::string("exec " KAV_BINARY " ") + c.args;
    RUN_RESULT_S full = run_program("/bin/sh", {"-c", run + " >/dev/full"}, test_cwd());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, std::string("can't write ") + c.what + " : No space left on device\n");
    RUN_RESULT_S fine = run_program("/bin/sh", {"-c", run}, test_cwd());
    EXPECT_EQ(fine.status, 0);
    EXPECT_NE(fine.out, "");
    EXPECT_EQ(fine.err, "");
  }
}

/* 65,535 frame entries whose pictures come to about 600 MB, one shown: the
   viewer makes that one alone, and kav_render too. */
TEST(ManyEntries, OneShownOfSixtyFiveThousandStaysSmall) {
  std::vector<int> shown = {65534};
  BYTES d = bamw_compress(bamw_distinct_pictures(65535, shown));
  std::string dir = scratch_dir();
  write_bytes(dir + "/many.bam", d);
  VIEWER_HOW_S how;
  how.cwd = dir;
  VIEWER_S v;
  ASSERT_EQ(viewer_start_how(&v, how, {"many.bam"}), 0);
  EXPECT_EQ(viewer_wait_window(), 0);
  viewer_key("Escape");
  std::string out;
  EXPECT_EQ(viewer_wait(&v, &out), 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_LT(v.max_rss_kb, 400L * 1024) << "peak memory";
  RUN_RESULT_S r = run_program(KAV_RENDER, {"many.bam", "--info"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("frame entries: 65535\n"), std::string::npos);
}

/* What stands in data/ of the working folder, under one of the library's
   two names. */
struct ENTRY_S {
  const char *name;
  const char *file;  /* "pal32.bmp" or "pal32idx.txt" */
  int kind;
  const char *reason;
};

enum { FIFO, ZERO_DEVICE, FOLDER, OVERSIZE };

/* data/ with the shipped library but `e` under its name. */
std::string library_with(const std::string &dir, const ENTRY_S &e) {
  std::string data = dir + "/data";
  mkdir(data.c_str(), 0755);
  for (const char *f : {"pal32.bmp", "pal32idx.txt"})
    write_bytes(data + "/" + f, read_bytes(std::string(KAV_SOURCE "/data/") + f));
  std::string at = data + "/" + e.file;
  unlink(at.c_str());
  int made = 0;
  if (e.kind == FIFO) made = mkfifo(at.c_str(), 0644);
  if (e.kind == ZERO_DEVICE) made = symlink("/dev/zero", at.c_str());
  if (e.kind == FOLDER) made = mkdir(at.c_str(), 0755);
  if (e.kind == OVERSIZE) {  /* sparse: it takes no room */
    write_bytes(at, BYTES{'B', 'M'});
    made = truncate(at.c_str(), (off_t)GRADIENT_FILE_MAX + 1);
  }
  EXPECT_EQ(made, 0) << at;
  return data;
}

const std::string too_big =
    " : too big (" + std::to_string((long long)GRADIENT_FILE_MAX + 1) + " bytes, at most " +
    std::to_string(GRADIENT_FILE_MAX) + ")";

const ENTRY_S entries[] = {
  {"FifoPicture", "pal32.bmp", FIFO, " : not a regular file"},
  {"FifoNumbers", "pal32idx.txt", FIFO, " : not a regular file"},
  {"DevZeroPicture", "pal32.bmp", ZERO_DEVICE, " : not a regular file"},
  {"DevZeroNumbers", "pal32idx.txt", ZERO_DEVICE, " : not a regular file"},
  {"FolderPicture", "pal32.bmp", FOLDER, " : not a regular file"},
  {"FolderNumbers", "pal32idx.txt", FOLDER, " : not a regular file"},
  {"OversizePicture", "pal32.bmp", OVERSIZE, too_big.c_str()},
  {"OversizeNumbers", "pal32idx.txt", OVERSIZE, too_big.c_str()},
};

void PrintTo(const ENTRY_S &row, std::ostream *os) { *os << row.name; }

class LibraryEntry : public ::testing::TestWithParam<ENTRY_S> {};

/* Found through data/ of the working folder: refused at once with its
   reason by both programs, in little memory, nothing written. */
TEST_P(LibraryEntry, RefusedWithItsReasonByBothPrograms) {
  const ENTRY_S &e = GetParam();
  std::string dir = scratch_dir();
  write_bytes(dir + "/walk.bam", read_bytes(KAV_SOURCE "/samples/sample.bam"));
  library_with(dir, e);
  std::string line = std::string("can't load data/") + e.file + e.reason + "\n";

  VIEWER_HOW_S how;
  how.cwd = dir;
  VIEWER_S v;
  ASSERT_EQ(viewer_start_how(&v, how, {"walk.bam"}), 0);
  std::string out;
  EXPECT_EQ(viewer_wait(&v, &out), 1) << out;
  EXPECT_EQ(out, line);
  EXPECT_LT(v.max_rss_kb, 400L * 1024) << "peak memory";

  RUN_RESULT_S r = run_program(KAV_RENDER, {"walk.bam", "--dir", "0", "--frame", "0"}, dir);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "kav_render: " + line +
                   "kav_render: no gradient library in data; name its folder with --gradients\n");
  EXPECT_EQ(dir_names(dir), (std::vector<std::string>{"data", "walk.bam"}));
}

INSTANTIATE_TEST_SUITE_P(Entries, LibraryEntry, ::testing::ValuesIn(entries),
                         [](const ::testing::TestParamInfo<ENTRY_S> &i) { return i.param.name; });

}  // namespace
