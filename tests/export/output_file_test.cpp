/*
** Output files: the PCX bytes made in memory are those save_pcx writes, and
** a write replaces the final name whole or not at all.
*/
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "export/export.h"
#include "support/headless.h"

namespace {

TEST(OutputFile, PcxBytesAreSavePcxBytes) {
  headless_allegro();
  std::string d = scratch_dir();
  PALETTE pal;
  for (int i = 0; i < 256; i++) pal[i] = RGB{(unsigned char)(i & 63), (unsigned char)(i >> 2), 7, 0};
  for (int depth : {8, 32}) {
    SCOPED_TRACE(depth);
    BITMAP *bmp = create_bitmap_ex(depth, 37, 11);
    for (int y = 0; y < 11; y++)
      for (int x = 0; x < 37; x++)
        putpixel(bmp, x, y, depth == 8 ? (x * 7 + y) & 255 : makecol_depth(depth, x * 6, y * 20, 90));
    std::string by_allegro = d + "/allegro.pcx", ours = d + "/ours.pcx";
    ASSERT_EQ(save_pcx(by_allegro.c_str(), bmp, depth == 8 ? pal : NULL), 0);
    ASSERT_EQ(export_save_pcx(ours.c_str(), NULL, bmp, depth == 8 ? pal : NULL), 0);
    EXPECT_EQ(read_bytes(ours), read_bytes(by_allegro));
    struct stat st;
    ASSERT_EQ(stat(ours.c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    destroy_bitmap(bmp);
  }
}

}  // namespace
