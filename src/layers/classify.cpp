/*
** classify.cpp -- palette layer classification: each entry's own colour
** decides whether it lies on one of the five black-hue-white lines.
*/
#include "layers/layers.h"

int classify_colour(int r, int g, int b) {
  /* black and white sit on every line, so they belong to none */
  if ((r == 0 && g == 0 && b == 0) || (r == 255 && g == 255 && b == 255)) return 0;
  if ((g == 0 && b == 0) || (r == 255 && g == b)) return 1;      /* red */
  if ((b == 0 && r == g) || (r == 255 && g == 255)) return 2;    /* yellow */
  if ((r == 0 && g == 0) || (b == 255 && r == g)) return 3;      /* blue */
  if ((r == 0 && g == b) || (g == 255 && b == 255)) return 4;    /* cyan */
  if ((g == 0 && r == b) || (r == 255 && b == 255)) return 5;    /* magenta */
  return 0;
}

void classify_palette(BAM_ANIMATION_S *bam) {
  if (!bam || !bam->bam_pal) return;
  /* entry 0 never belongs to a layer */
  for (int i = 1; i < 256; i++) {
    BAM_PAL_ENTRY_S *e = &bam->bam_pal[i];
    e->tag = (unsigned char)classify_colour(e->r, e->g, e->b);
  }
}
