/*
** usage.cpp -- which layers the frames really draw with: every pixel of
** every frame of every direction is looked up in the tagged palette.
*/
#include <string.h>
#include "layers/layers.h"

enum { PAIR_VALUES = 65536 };

/* Layer bits (1 << tag) of every two-pixel value, second pixel in the high
   byte: one lookup stands for two pixels. */
static void fill_pair_bits(const BAM_PAL_ENTRY_S *bam_pal, unsigned char *pair_bits) {
  unsigned char bits[256];
  for (int p = 0; p < 256; p++) {
    int t = bam_pal[p].tag;
    bits[p] = (unsigned char)(t >= 1 && t < LAYER_COUNT ? 1 << t : 0);
  }
  for (int hi = 0; hi < 256; hi++) {
    unsigned char *out = pair_bits + 256 * hi;
    for (int lo = 0; lo < 256; lo++) out[lo] = (unsigned char)(bits[hi] | bits[lo]);
  }
}

/* Layer bits of the tags that occur in one 8-bit picture. */
static unsigned picture_bits(BITMAP *bmp, const unsigned char *pair_bits) {
  if (bitmap_color_depth(bmp) != 8) return 0;
  unsigned seen = 0;
  const int w = bmp->w;
  /* the bitmap's own size bounds the reads, whatever the frame record says */
  for (int y = 0; y < bmp->h; y++) {
    const unsigned char *row = bmp->line[y];
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      uint16_t a, b;  /* either byte order: the table is symmetric */
      memcpy(&a, row + x, 2);
      memcpy(&b, row + x + 2, 2);
      seen |= pair_bits[a] | pair_bits[b];
    }
    for (; x < w; x++) seen |= pair_bits[row[x] << 8 | row[x]];  /* a pixel paired with itself */
  }
  return seen;
}

void scan_layer_usage(const BAM_ANIMATION_S *bam, LAYER_S *layers) {
  if (!bam || !bam->anim || !bam->anim->dirs || !bam->bam_pal) return;
  static_assert(LAYER_COUNT <= 8, "layer bits fit in a byte");
  unsigned char pair_bits[PAIR_VALUES];
  fill_pair_bits(bam->bam_pal, pair_bits);
  const BAM_ANIM_S *anim = bam->anim;
  unsigned seen = 0;
  for (int d = 0; d < anim->dir_count; d++) {
    const BAM_DIR_S *dir = &anim->dirs[d];
    if (!dir->frames) continue;
    for (int f = 0; f < dir->frame_count; f++) {
      BITMAP *bmp = bam_frame_bitmap(bam, &dir->frames[f]);
      if (bmp) seen |= picture_bits(bmp, pair_bits);
    }
  }
  for (int t = 1; t < LAYER_COUNT; t++)
    if (seen & (1u << t)) {
      layers[t].used = -1;
      layers[t].active = -1;
    }
}
