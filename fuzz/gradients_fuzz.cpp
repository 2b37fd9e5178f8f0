/*
** gradients_fuzz.cpp -- any bytes as the gradient number file beside a
** fixed 64-row library: it loads, every number is 0 or more, and every
** layer's row lies in the library.
*/
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include "fuzz_support.h"
#include "layers/layers.h"

// Initialisation writes the picture once into a scratch folder and keeps both paths in the
// statics. Each input then rewrites only the number file, loads the pair afresh and aborts the
// process when the result breaks a promise.
enum { SHADES = 32, ROWS = 64 };

static std::string bmp_path, idx_path;

static void write_library(void) {
  BITMAP *lib = create_bitmap_ex(24, SHADES, ROWS);
  if (!lib) abort();
  // The largest components are 31 * 8 = 248 and 63 * 4 = 252, so none leaves 0..255.
  for (int y = 0; y < ROWS; y++)
    for (int x = 0; x < SHADES; x++) putpixel(lib, x, y, makecol24(x * 8, y * 4, 255 - x * 8));
  PALETTE pal;
  get_palette(pal);
  if (save_bitmap(bmp_path.c_str(), lib, pal) != 0) abort();
  destroy_bitmap(lib);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_headless();
  const std::string &dir = fuzz_scratch("gradients");
  bmp_path = dir + "/pal32.bmp";
  idx_path = dir + "/pal32idx.txt";
  write_library();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_write_file(idx_path, data, size);
  LAYER_S layers[LAYER_COUNT];
  init_layer_table(layers);
  // Starting rows on both sides of the library's ends: -1, 64 and INT16_MAX must be brought inside
  // by the load, while layer 3's 63, the last valid row, must survive.
  const int16_t rows[LAYER_COUNT] = {0, -1, 0, ROWS - 1, ROWS, INT16_MAX};
  for (int k = 0; k < LAYER_COUNT; k++) layers[k].row = rows[k];
  BITMAP *pal32 = NULL;
  int *cmap_idx = NULL;
  if (load_gradient_library(bmp_path.c_str(), idx_path.c_str(), &pal32, &cmap_idx, layers) != 0)
    abort();
  if (!pal32 || !cmap_idx || pal32->h != ROWS || pal32->w != SHADES) abort();
  for (int i = 0; i < ROWS; i++)
    if (cmap_idx[i] < 0) abort();
  for (int k = 1; k < LAYER_COUNT; k++)
    if (layers[k].row < 0 || layers[k].row >= ROWS) abort();
  if (layers[3].row != ROWS - 1) abort();
  destroy_bitmap(pal32);
  free(cmap_idx);
  return 0;
}
