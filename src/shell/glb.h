/*
** glb.h -- the one global record: what the screen is drawn from, from
** start-up to exit. N and B put a new animation and its frame bitmap in
** place (switch_animation frees the old ones); release_glb frees the rest
** at exit.
*/
#ifndef KAV_GLB_H
#define KAV_GLB_H

#include <stdint.h>
#include <allegro.h>
#include "bam/bam.h"

struct GLB_S {
  BITMAP *buffer;        /* 800 x 600 screen buffer */
  BITMAP *pal32;         /* gradient library */
  BAM_ANIMATION_S *bam;
  BITMAP *curr_bmp;      /* current frame at bounding-box size */
  BITMAP *cmap_analyse;  /* 256 x 256 analysis plot */
  BITMAP *cmap_prev;     /* 256 x 25 preview strip */
};

extern GLB_S glb;

/* Exit handler: release whatever glb holds. */
void release_glb(void);

#endif
