/*
** export_fixture.h -- what the export tests share: animations built in
** memory or on disk, PCX files read back as they were written.
*/
#ifndef KAV_EXPORT_FIXTURE_H
#define KAV_EXPORT_FIXTURE_H

#include <dirent.h>
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <allegro.h>
#include "bam/bam.h"
#include "bam_write.h"
#include "export/export_steps.h"
#include "support/headless.h"

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override { headless_allegro(); }
  void TearDown() override {
    for (BAM_ANIMATION_S *b : loaded) free_bam(b);
  }
  /* Decode the bytes of `b`; when `path` is given the file is written too. */
  BAM_ANIMATION_S *load(const BAMW_S &b, const std::string &path = "") {
    BYTES d = bamw_build(b);
    if (!path.empty()) write_bytes(path, d);
    BAM_ANIMATION_S *bam = decode_bam(d.data(), (int32_t)d.size());
    EXPECT_NE(bam, nullptr);
    if (bam) loaded.push_back(bam);
    return bam;
  }
  std::vector<BAM_ANIMATION_S *> loaded;
};

/* A PCX as stored: no colour conversion, so 8-bit files give indexes. */
inline BITMAP *load_pcx_as_stored(const std::string &path, RGB *pal) {
  int conv = get_color_conversion();
  set_color_conversion(COLORCONV_NONE);
  BITMAP *bmp = load_picture(path, pal);
  set_color_conversion(conv);
  return bmp;
}

/* The names in a folder, sorted, without "." and "..". */
inline std::vector<std::string> folder_names(const std::string &dir) { return dir_names(dir); }

#endif
