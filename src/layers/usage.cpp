/*
** usage.cpp -- which layers the frames really draw with: every pixel of
** every frame of every direction is looked up in the tagged palette.
*/
#include "layers/layers.h"

/* Mark the layers whose tags occur in one 8-bit picture. */
static void scan_picture(BITMAP *bmp, const BAM_PAL_ENTRY_S *bam_pal, LAYER_S *layers) {
  if (bitmap_color_depth(bmp) != 8) return;
  /* the bitmap's own size bounds the reads, whatever the frame record says */
  for (int y = 0; y < bmp->h; y++) {
    const unsigned char *row = bmp->line[y];
    for (int x = 0; x < bmp->w; x++) {
      int t = bam_pal[row[x]].tag;
      if (t >= 1 && t < LAYER_COUNT) {
        layers[t].used = -1;
        layers[t].active = -1;
      }
    }
  }
}

void scan_layer_usage(const BAM_ANIMATION_S *bam, LAYER_S *layers) {
  if (!bam || !bam->anim || !bam->anim->dirs || !bam->bam_pal) return;
  const BAM_ANIM_S *anim = bam->anim;
  for (int d = 0; d < anim->dir_count; d++) {
    const BAM_DIR_S *dir = &anim->dirs[d];
    if (!dir->frames) continue;
    for (int f = 0; f < dir->frame_count; f++) {
      BITMAP *bmp = bam_frame_bitmap(bam, &dir->frames[f]);
      if (bmp) scan_picture(bmp, bam->bam_pal, layers);
    }
  }
}
