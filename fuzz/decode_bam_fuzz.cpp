/*
** decode_bam_fuzz.cpp -- any bytes as an animation file, plain or "BAMC";
** a tree that loads is walked the way the viewer walks it.
*/
#include <stdint.h>
#include <stdlib.h>
#include "bam/bam.h"
#include "bam/bam_steps.h"
#include "export/export.h"
#include "fuzz_support.h"
#include "layers/layers.h"

/* What every reader of the tree relies on; a broken promise aborts. */
static void check_tree(BAM_ANIMATION_S *bam) {
  const BAM_ANIM_S *a = bam->anim;
  if (!bam->bam_pal || !bam->pal || !a || !a->bmp || !a->entries) abort();
  if (a->dir_count < 0 || a->bmp_count < 0 || (a->dir_count > 0 && !a->dirs)) abort();
  for (int i = 0; i < a->bmp_count; i++)
    if (a->bmp[i] && bitmap_color_depth(a->bmp[i]) != 8) abort();
  for (int d = 0; d < a->dir_count; d++) {
    const BAM_DIR_S *dir = &a->dirs[d];
    if (dir->frame_count < 0 || !dir->frames) abort();
    for (int f = 0; f < dir->frame_count; f++) {
      const BAM_FRAME_S *fr = bam_frame_at(bam, d, f);
      if (fr != &dir->frames[f] || fr->header < 0 || fr->header >= a->bmp_count) abort();
      BITMAP *pic = bam_frame_bitmap(bam, fr);
      if (pic && (pic->w != fr->w || pic->h != fr->h)) abort();
      if (fr->x_max != fr->x_off + fr->w || fr->y_max != fr->y_off + fr->h) abort();
      const BAM_ENTRY_S *e = &a->entries[fr->header];  /* the entry the frame was read from */
      if (e->w != fr->w || e->h != fr->h || -e->cx != fr->x_off || -e->cy != fr->y_off) abort();
    }
  }
  if (a->w != a->x_max - a->x_min || a->h != a->y_max - a->y_min) abort();
  classify_palette(bam);
  LAYER_S layers[LAYER_COUNT];
  init_layer_table(layers);
  scan_layer_usage(bam, layers);
  int bg, ln;
  export_indexes(bam, &bg, &ln);
  if (bg == ln || bg < 0 || bg > 255 || ln < 0 || ln > 255) abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_headless();
  /* declared pictures stay far below libFuzzer's memory limit */
  bam_set_picture_budget(64 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > INT32_MAX) return 0;
  BAM_ANIMATION_S *bam = decode_bam(data, (int32_t)size);
  if (bam) check_tree(bam);
  free_bam(bam);
  return 0;
}
