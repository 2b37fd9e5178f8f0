/*
** gradient_image_fuzz.cpp -- any bytes as the gradient library's picture:
** what its header checks let through must reach Allegro's BMP reader
** without a crash, and a library that loads must be one the layout uses.
*/
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include "bam/bam.h"
#include "bam/bam_steps.h"
#include "fuzz_support.h"
#include "layers/layers.h"

static std::string bmp_path, idx_path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_headless();
  bam_set_picture_budget(64 << 20);  /* the same bound as the loader's */
  const std::string &dir = fuzz_scratch("gradient_image");
  bmp_path = dir + "/pal32.bmp";
  idx_path = dir + "/pal32idx.txt";
  fuzz_write_file(idx_path, (const uint8_t *)"3\n1\n4\n", 6);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_write_file(bmp_path, data, size);
  LAYER_S layers[LAYER_COUNT];
  init_layer_table(layers);
  BITMAP *pal32 = NULL;
  int *cmap_idx = NULL;
  int r = load_gradient_library(bmp_path.c_str(), idx_path.c_str(), &pal32, &cmap_idx, layers);
  if (r == 0 && (!pal32 || pal32->w < 1 || pal32->h < 1 || pal32->h > GRADIENT_ROWS_MAX ||
                 bitmap_color_depth(pal32) != 32 || !cmap_idx))
    abort();
  if (pal32) destroy_bitmap(pal32);
  free(cmap_idx);
  return 0;
}
