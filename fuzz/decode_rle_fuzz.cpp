/*
** decode_rle_fuzz.cpp -- the run-length decoder alone, on pictures whose
** rows are separate heap blocks (a write past a row's end is caught), held
** against a plain reading of the format.
** Input: width - 1, height - 1, marker, clear colour, then the stream.
*/
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "bam/bam.h"
#include "bam/bam_steps.h"
#include "fuzz_support.h"

/* The format read one byte at a time: 0 when the picture fills. */
static int reference_rle(std::vector<uint8_t> &pic, int w, int h, const uint8_t *data,
                         int marker, long readable) {
  long j = 0, at = 0, total = (long)w * h;
  while (j < readable) {
    int b = data[j++];
    if (b == marker) {
      if (j >= readable) return -1;
      at += data[j++] + 1;
    } else {
      pic[at++] = (uint8_t)b;
    }
    if (at >= total) return 0;
  }
  return -1;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_headless();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  int w = data[0] + 1, h = data[1] + 1, marker = data[2], clear = data[3];
  const uint8_t *stream = data + 4;
  long readable = (long)(size - 4);

  BITMAP *bmp = create_bitmap_ex(8, w, h);
  if (!bmp) abort();
  std::vector<unsigned char *> own(h);
  for (int y = 0; y < h; y++) {
    own[y] = bmp->line[y];
    bmp->line[y] = (unsigned char *)malloc(w);
    memset(bmp->line[y], clear, w);
  }
  std::vector<uint8_t> want((size_t)w * h, (uint8_t)clear);
  int r = decode_rle(bmp, stream, marker, readable);
  if (r != reference_rle(want, w, h, stream, marker, readable)) abort();
  for (int y = 0; r == 0 && y < h; y++)
    if (memcmp(bmp->line[y], &want[(size_t)y * w], w) != 0) abort();
  for (int y = 0; y < h; y++) {
    free(bmp->line[y]);
    bmp->line[y] = own[y];
  }
  destroy_bitmap(bmp);
  return 0;
}
