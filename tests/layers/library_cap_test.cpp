/*
** The gradient library's files are read up to GRADIENT_FILE_MAX bytes: a
** file of exactly that many is taken, one byte more is refused with its
** size, before a byte of it is read.
*/
#include <stdlib.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "layers/layers.h"
#include "library_fixture.h"
#include "support/headless.h"

namespace {

TEST(LibraryCap, AFileOfTheCapIsReadOneByteMoreIsNot) {
  headless_allegro();
  std::string dir = scratch_dir();
  std::string bmp = dir + "/pal32.bmp", idx = dir + "/pal32idx.txt";
  BITMAP *lib = coded_library(32, 4);
  save_library(bmp, lib);
  destroy_bitmap(lib);
  const std::string over = " : too big (" + std::to_string((long long)GRADIENT_FILE_MAX + 1) +
                           " bytes, at most " + std::to_string(GRADIENT_FILE_MAX) + ")\n";
  /* the numbers, then zeros to the size asked (no room taken on disk):
     the reading stops at the first zero, as it does at any text */
  for (off_t size : {(off_t)GRADIENT_FILE_MAX, (off_t)GRADIENT_FILE_MAX + 1}) {
    SCOPED_TRACE(size);
    save_text(idx, "5\n6\n7\n8\n");
    ASSERT_EQ(truncate(idx.c_str(), size), 0);
    LAYER_S layers[LAYER_COUNT];
    init_layer_table(layers);
    BITMAP *pal32 = nullptr;
    int *cmap_idx = nullptr, r = 0;
    std::string out = capture_messages([&] {
      r = load_gradient_library(bmp.c_str(), idx.c_str(), &pal32, &cmap_idx, layers);
    });
    int fits = size <= GRADIENT_FILE_MAX;
    EXPECT_EQ(r, fits ? 0 : -1);
    EXPECT_EQ(out, fits ? "" : "can't load " + idx + over);
    if (fits) {
      ASSERT_NE(cmap_idx, nullptr);
      EXPECT_EQ(std::vector<int>(cmap_idx, cmap_idx + 4), (std::vector<int>{5, 6, 7, 8}));
    }
    if (pal32) destroy_bitmap(pal32);
    free(cmap_idx);
  }
}

}  // namespace
