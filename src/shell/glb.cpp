/*
** glb.cpp -- the one global record and its exit handler.
*/
#include "shell/glb.h"

GLB_S glb;

void release_glb(void) {
  if (glb.pal32) destroy_bitmap(glb.pal32);
  if (glb.buffer) destroy_bitmap(glb.buffer);
  if (glb.bam) free_bam(glb.bam);
  if (glb.curr_bmp) destroy_bitmap(glb.curr_bmp);
  if (glb.cmap_analyse) destroy_bitmap(glb.cmap_analyse);
  if (glb.cmap_prev) destroy_bitmap(glb.cmap_prev);
}
