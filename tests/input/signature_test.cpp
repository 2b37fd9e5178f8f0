/*
** The signature: the reader never checks it, so a file of any first eight
** bytes opens when its offsets hold; one that fails and starts with none
** the reader knows says so in a last line.
*/
#include <string.h>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "input/input.h"
#include "support/headless.h"

namespace {

/* The smallest sound animation with its first eight bytes replaced;
   `broken` moves its palette past the end. */
BYTES signed_as(const char sig[8], int packed, int broken) {
  BYTES d = bamw_build(bamw_two_entries());
  if (broken) bamw_put32(d, 16, (int64_t)d.size());
  if (!packed) {
    memcpy(d.data(), sig, 8);
    return d;
  }
  d = bamw_compress(d);
  memcpy(d.data(), sig, 8);
  return d;
}

TEST(Signature, AnyOpensAndOnlyUnknownOnesAreToldWhenItFails) {
  const std::string palette = "bam_decode_frames() : palette offset (1094) is behind EOF (1094)\n";
  const std::string v2 = "bam_decode_frames() : a BAM V2 file, whose frames are true-colour "
                         "textures with no palette to recolour\n";
  const struct { const char *sig; int packed, known; } cases[] = {
    {"BAM V1  ", 0, 1},
    {"BAMCV1  ", 1, 1},
    {"XXXXXXXX", 0, 0},
    {"GIF89a\0\0", 0, 0},
    {"bam v1  ", 0, 0},
    {"BAM V3  ", 0, 0},
    {"BAM V1 \0", 0, 0},
    {"BAMCV2  ", 1, 0},  /* inflated all the same: the container is told by "BAMC" */
  };
  headless_allegro();
  std::string dir = scratch_dir();
  for (const auto &c : cases) {
    for (int broken = 0; broken < 2; broken++) {
      SCOPED_TRACE(std::string(c.sig, 8) + (broken ? " broken" : " sound"));
      std::string path = dir + "/walk.bam";
      write_bytes(path, signed_as(c.sig, c.packed, broken));
      OPENED_S o;
      int r = 0;
      std::string out = capture_messages([&] { r = opened_load(path.c_str(), 0, &o); });
      EXPECT_EQ(r, broken ? -1 : 0);
      std::string want = !broken ? "" : palette + "can't decode the BAM\n";
      if (broken && !c.known)
        want += path + " does not start with \"BAM V1  \" or \"BAMCV1  \": not a BAM file?\n";
      EXPECT_EQ(out, want);
      opened_free(&o);
    }
  }
  /* the later version is named by its own line; a file too short for any */
  const struct { BYTES bytes; std::string lines; } others[] = {
    {signed_as("BAM V2  ", 0, 0), v2 + "can't decode the BAM\n"},
    {BYTES{'B', 'A', 'M'}, "bam_decode_frames() : BAM data of 3 bytes is shorter than its "
                           "24-byte header\ncan't decode the BAM\nPATH does not start with "
                           "\"BAM V1  \" or \"BAMCV1  \": not a BAM file?\n"},
  };
  for (const auto &c : others) {
    std::string path = dir + "/other.bam";
    write_bytes(path, c.bytes);
    OPENED_S o;
    std::string out = capture_messages([&] { EXPECT_EQ(opened_load(path.c_str(), 0, &o), -1); });
    std::string want = c.lines;
    size_t at = want.find("PATH");
    if (at != std::string::npos) want.replace(at, 4, path);
    EXPECT_EQ(out, want);
  }
}

}  // namespace
