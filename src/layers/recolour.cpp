/*
** recolour.cpp -- live recolouring: the palette is rebuilt from its copy,
** then every active layer's ramps of 32 entries take its gradient row.
*/
#include <string.h>
#include "layers/layers.h"

enum { RAMP_LEN = 32, PAL_LAST = 255 };

/* Ramp at entries first .. first + 31, cut at 255: 32 samples of the row,
   components cut to the palette's 6 bits. */
static void write_ramp(RGB *pal, int first, BITMAP *pal32, int row) {
  for (int k = 0; k < RAMP_LEN && first + k <= PAL_LAST; k++) {
    int r, g, b;
    gradient_shade(pal32, (pal32->w * k) / RAMP_LEN, row, &r, &g, &b);
    pal[first + k].r = (unsigned char)(r >> 2);
    pal[first + k].g = (unsigned char)(g >> 2);
    pal[first + k].b = (unsigned char)(b >> 2);
  }
}

void recolour_palette(BAM_ANIMATION_S *bam, const LAYER_S *layers,
                      const RGB *pal_backup, BITMAP *pal32) {
  if (!bam || !bam->pal) return;
  memcpy(bam->pal, pal_backup, sizeof(RGB) * PAL_SIZE);
  if (!bam->bam_pal || !pal32) return;
  /* a ramp's reach is fixed: the tags inside it are not looked at */
  int i = 1;
  while (i <= PAL_LAST) {
    int t = bam->bam_pal[i].tag;
    if (t >= 1 && t < LAYER_COUNT && layers[t].active) {
      write_ramp(bam->pal, i, pal32, layers[t].row);
      i += RAMP_LEN;
    } else {
      i++;
    }
  }
}
