/*
** Loader: whole-file reads, the "BAMC" container, and the real files.
*/
#include <string.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "bam/bam.h"
#include "bam_write.h"
#include "support/headless.h"

namespace {

// Feeds small BAM files built in memory, and some real ones, to read_file_in_mem() and
// decode_bam(), and checks both what comes back and what is printed. Most tests take bytes from
// small_anim() or a BAMW_S, may pack them with bamw_compress(), spoil a part, and decode inside
// capture_messages(). In the tables of cases an empty expected line stands for a load that
// succeeds. What a decode returns goes to free_bam(), null included.
BYTES small_anim(void) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 3, 2, 1, 1, BYTES{5, 0, 0, 0, 0, 6}, 0);
  bamw_add_cycle(&b, {0});
  return bamw_build(b);
}

class File : public ::testing::Test {
 protected:
  void SetUp() override { headless_allegro(); }
};

TEST_F(File, ReadsWholeFiles) {
  std::string dir = scratch_dir();
  BYTES bytes = small_anim();
  write_bytes(dir + "/a.bam", bytes);
  write_bytes(dir + "/empty.bam", BYTES{});
  int32_t size = -1;
  unsigned char *buf = read_file_in_mem((dir + "/a.bam").c_str(), &size);
  ASSERT_NE(buf, nullptr);
  ASSERT_EQ(size, (int32_t)bytes.size());
  EXPECT_EQ(memcmp(buf, bytes.data(), bytes.size()), 0);
  free(buf);
  // An empty file is no failure: it gives a buffer that must be freed and a size of 0, where an
  // unreadable file gives null.
  buf = read_file_in_mem((dir + "/empty.bam").c_str(), &size);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(size, 0);
  free(buf);
}

TEST_F(File, UnreadableFilesPrintTheirLine) {
  std::string dir = scratch_dir();
  std::string missing = dir + "/missing.bam";
  // Not 0 beforehand, so that the check below shows a failed read resetting the caller's size.
  int32_t size = 5;
  std::string out = capture_messages([&] { EXPECT_EQ(read_file_in_mem(missing.c_str(), &size), nullptr); });
  EXPECT_EQ(out, "read_file_in_mem() : can't open " + missing + "\n");
  EXPECT_EQ(size, 0);
  out = capture_messages([&] { EXPECT_EQ(read_file_in_mem(dir.c_str(), &size), nullptr); });
  EXPECT_NE(out, "") << "a directory is no file";
  // The first newline must be the last character, so exactly one line was printed. Empty text
  // would pass too, because npos equals size() - 1 wrapped round from 0; the check before this one
  // rules that out.
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

TEST_F(File, CompressedContainerLoadsLikeItsContent) {
  BYTES plain = small_anim();
  // The size field need not be exact: 5000 bytes too many or a whole GiB still loads, while one
  // byte too few leaves no room for the content's last byte.
  struct Case { const char *what; int64_t size_field; std::string line; } cases[] = {
    {"exact size", -1, ""},
    {"size field larger", (int64_t)plain.size() + 5000, ""},
    {"size field 1 GiB", 1 << 30, ""},
    {"size field too small", (int64_t)plain.size() - 1,
     "zlib uncompress() : there was not enough room in the output buffer\n"},
    {"negative size field", -5, "can't allocate -5 bytes for decompressing the BAM\n"},
  };
  for (const Case &c : cases) {
    BYTES packed = bamw_compress(plain, c.size_field);
    // Put straight into bytes 8 to 11, the end of the container's 12-byte header, so that the
    // decoder meets the negative number itself.
    if (c.size_field == -5) bamw_put32(packed, 8, -5);
    BAM_ANIMATION_S *bam = nullptr;
    std::string out = capture_messages([&] { bam = decode_bam(packed.data(), (int32_t)packed.size()); });
    EXPECT_EQ(out, c.line) << c.what;
    EXPECT_EQ(bam != nullptr, c.line.empty()) << c.what;
    if (bam) {
      // Value 6 is the last of the six pixels in small_anim(): index 5 at width 3 is x 2, y 1.
      // Finding it shows the content unpacked to its end.
      EXPECT_EQ(bam->anim->bmp[0]->line[1][2], 6) << c.what;
    }
    free_bam(bam);
  }
}

/* A size field of 2 GiB over a stream of a few hundred bytes loads where
   the process may not have 2 GiB of address space at all. */
TEST_F(File, HugeSizeFieldAsksOnlyForWhatTheStreamCanMake) {
#ifdef KAV_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
#ifdef _WIN32
  UNIX_ONLY("no limit of a process's address space on Windows");
#else
  // This style runs the test program afresh for the child instead of only forking, so the child
  // does not start as a copy of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BYTES packed = bamw_compress(small_anim(), INT32_MAX);
  // The limit is set in a child process, so the other tests keep their address space. It is the
  // child's present size plus 512 MiB: a VmSize of 100000 kB gives 102400000 + 536870912 =
  // 639270912 bytes. The exit code carries the result back: 0 when the picture's last pixel is
  // right, 1 otherwise.
  EXPECT_EXIT({
    struct rlimit lim;
    getrlimit(RLIMIT_AS, &lim);
    FILE *f = fopen("/proc/self/status", "r");
    char line[128];
    long long vm_kb = 0;
    while (f && fgets(line, sizeof line, f)) sscanf(line, "VmSize: %lld kB", &vm_kb);
    if (f) fclose(f);
    lim.rlim_cur = (rlim_t)(vm_kb * 1024 + (512LL << 20));  /* far below 2 GiB more */
    setrlimit(RLIMIT_AS, &lim);
    BAM_ANIMATION_S *bam = decode_bam(packed.data(), (int32_t)packed.size());
    exit(bam && bam->anim->bmp[0]->line[1][2] == 6 ? 0 : 1);
  }, ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(File, BrokenContainersPrintTheirLine) {
  BYTES plain = small_anim();
  BYTES packed = bamw_compress(plain);
  struct Case { const char *what; BYTES bytes; std::string line; } cases[] = {
    {"11 bytes", BYTES(packed.begin(), packed.begin() + 11),
     "decode_bam() : BAMC file of 11 bytes is shorter than its 12-byte header\n"},
    /* this zlib calls a truncated stream corrupted when output room is left */
    {"stream cut short", BYTES(packed.begin(), packed.end() - 10), "zlib uncompress() : "},
    {"garbage stream", [&] { BYTES g(packed.begin(), packed.begin() + 12); g.resize(200, 0x5a); return g; }(),
     "zlib uncompress() : the input data was corrupted\n"},
    {"lower-case signature is plain data", [&] { BYTES g = packed; g[0] = 'b'; return g; }(),
     "bam_decode_frames() : palette offset ("},
  };
  for (const Case &c : cases) {
    BAM_ANIMATION_S *bam = nullptr;
    std::string out = capture_messages([&] { bam = decode_bam(c.bytes.data(), (int32_t)c.bytes.size()); });
    EXPECT_EQ(bam, nullptr) << c.what;
    // Only the start is compared, because the rest can vary: zlib's reason for the cut stream, and
    // the palette offset that the lower-case case reads out of packed bytes.
    EXPECT_EQ(out.substr(0, c.line.size()), c.line) << c.what;
    free_bam(bam);
  }
}

const char V2_LINE[] =
    "bam_decode_frames() : a BAM V2 file, whose frames are true-colour textures with no "
    "palette to recolour\n";

/* The first eight bytes: exactly "BAM V2  " is named, plain or packed, whatever
   follows; every other signature is read as the layout it holds. */
TEST_F(File, LaterLayoutNamedOtherSignaturesRead) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 2, 2, 1, 1, BYTES(4, 3), 1);
  bamw_add_cycle(&b, {0});
  const BYTES good = bamw_build(b);
  struct { const char *sig; int named; } cases[] = {
    {"BAM V2  ", 1}, {"BAM V1  ", 0}, {"BAM V2 \0", 0}, {"bam v2  ", 0}, {"BAM V20 ", 0},
    {"BAM V3  ", 0}, {"\0\0\0\0\0\0\0\0", 0},
  };
  for (const auto &c : cases)
    for (int packed = 0; packed <= 1; packed++) {
      // The length is given because some signatures hold null bytes, at which a plain C string
      // would end.
      SCOPED_TRACE(std::string(c.sig, 8) + (packed ? " in BAMC" : ""));
      BYTES d = good;
      memcpy(d.data(), c.sig, 8);
      if (packed) d = bamw_compress(d);
      BAM_ANIMATION_S *bam = nullptr;
      std::string out = capture_messages([&] { bam = decode_bam(d.data(), (int32_t)d.size()); });
      EXPECT_EQ(out, c.named ? V2_LINE : "");
      EXPECT_EQ(bam == nullptr, c.named == 1);
      if (bam) {
        EXPECT_EQ(bam->anim->dir_count, 1);
      }
      free_bam(bam);
    }
  /* short of a header, the name still says what it is */
  BYTES head(good.begin(), good.begin() + 8);
  memcpy(head.data(), "BAM V2  ", 8);
  // Eight bytes are also too few for the 24-byte header, so the name has to be checked before the
  // length, or the line about a short header would come instead.
  std::string out = capture_messages([&] { EXPECT_EQ(decode_bam(head.data(), 8), nullptr); });
  EXPECT_EQ(out, V2_LINE);
}

/* The real files: all load but the two of the later layout, which are named. */
TEST_F(File, CorpusFilesLoad) {
  const char *names[] = {"CHMB1G11.BAM", "FOGOWAR.BAM", "backpack.bam", "btnhor.bam",
                         "btnplsmn.bam", "btnsqr.bam", "btnsqr2.bam", "carot.bam",
                         "colgrad.bam", "contgrnd.bam", "cursarrs.bam", "grndloot.bam",
                         "invslotb.bam", "loading.bam", "mapicon0.bam", "numtest.bam",
                         "rabbG11.bam", "ruby32.bam", "scrlbar1.bam", "swirl.bam",
                         "toolscrl.bam", "wmdag.bam", "firescis.BAM"};
  // This one file stands for the whole folder: without it the test is skipped, while another
  // missing name is just passed over in the loop.
  if (corpus_file("CHMB1G11.BAM").empty()) GTEST_SKIP() << "no corpus beside the project";
  for (const char *name : names) {
    std::string path = corpus_file(name);
    if (path.empty()) continue;
    int32_t size = 0;
    unsigned char *buf = read_file_in_mem(path.c_str(), &size);
    ASSERT_NE(buf, nullptr) << name;
    BAM_ANIMATION_S *bam = nullptr;
    std::string out = capture_messages([&] { bam = decode_bam(buf, size); });
    if (std::string(name) == "firescis.BAM" || std::string(name) == "swirl.bam") {
      EXPECT_EQ(bam, nullptr) << name;
      EXPECT_EQ(out, V2_LINE) << name;
    } else {
      EXPECT_NE(bam, nullptr) << name << ": " << out;
      EXPECT_EQ(out, "") << name;
    }
    free_bam(bam);
    free(buf);
  }
}

TEST_F(File, CorpusCreature) {
  std::string path = corpus_file("CHMB1G11.BAM");
  if (path.empty()) GTEST_SKIP() << "no corpus beside the project";
  int32_t size = 0;
  unsigned char *buf = read_file_in_mem(path.c_str(), &size);
  BAM_ANIMATION_S *bam = decode_bam(buf, size);
  ASSERT_NE(bam, nullptr);
  const BAM_ANIM_S *a = bam->anim;
  EXPECT_EQ(a->dir_count, 9);
  for (int d = 0; d < a->dir_count; d++) EXPECT_EQ(a->dirs[d].frame_count, 10) << d;
  // As many pictures as frames, 9 directions of 10. The box starts at (-22, -60) and is 44 x 71,
  // so it ends at (22, 11) and the pivot lies inside it.
  EXPECT_EQ(a->bmp_count, 90);
  EXPECT_EQ(a->w, 44);
  EXPECT_EQ(a->h, 71);
  EXPECT_EQ(a->x_min, -22);
  EXPECT_EQ(a->y_min, -60);
  free_bam(bam);
  free(buf);
}

}  // namespace
