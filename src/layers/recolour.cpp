/*
** recolour.cpp -- live recolouring: the palette is rebuilt from its copy,
** then every active layer's ramps of 32 entries take its gradient row.
*/
#include <string.h>
#include "layers/layers.h"

enum { RAMP_LEN = 32, PAL_LAST = 255 };

/* Ramp at entries first .. first + 31, cut at 255: 32 samples of the row. */
static void write_ramp(unsigned char rgb[][3], unsigned char *written, int first,
                       BITMAP *pal32, int row) {
  for (int k = 0; k < RAMP_LEN && first + k <= PAL_LAST; k++) {
    int r, g, b;
    gradient_shade(pal32, (pal32->w * k) / RAMP_LEN, row, &r, &g, &b);
    rgb[first + k][0] = (unsigned char)r;
    rgb[first + k][1] = (unsigned char)g;
    rgb[first + k][2] = (unsigned char)b;
    written[first + k] = 1;
  }
}

void layers_recolour_entries(const BAM_ANIMATION_S *bam, const LAYER_S *layers, BITMAP *pal32,
                             unsigned char rgb[256][3], unsigned char written[256]) {
  memset(written, 0, 256);
  if (!bam || !bam->bam_pal || !pal32) return;
  /* a ramp's reach is fixed: the tags inside it are not looked at */
  int i = 1;
  while (i <= PAL_LAST) {
    int t = bam->bam_pal[i].tag;
    if (t >= 1 && t < LAYER_COUNT && layers[t].active) {
      write_ramp(rgb, written, i, pal32, layers[t].row);
      i += RAMP_LEN;
    } else {
      i++;
    }
  }
}

void recolour_palette(BAM_ANIMATION_S *bam, const LAYER_S *layers,
                      const RGB *pal_backup, BITMAP *pal32) {
  if (!bam || !bam->pal) return;
  memcpy(bam->pal, pal_backup, sizeof(RGB) * PAL_SIZE);
  unsigned char rgb[256][3], written[256];
  layers_recolour_entries(bam, layers, pal32, rgb, written);
  for (int i = 0; i < 256; i++) {
    if (!written[i]) continue;
    /* the screen's palette has 6 bits a component */
    bam->pal[i].r = (unsigned char)(rgb[i][0] >> 2);
    bam->pal[i].g = (unsigned char)(rgb[i][1] >> 2);
    bam->pal[i].b = (unsigned char)(rgb[i][2] >> 2);
  }
}
