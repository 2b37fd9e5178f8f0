/*
** bam_model.cpp -- the animation tree: bounding boxes, lookups, release.
*/
#include <stdlib.h>
#include "bam/bam.h"
#include "bam/bam_steps.h"

// Grows the direction's box to take in one frame. Frames spanning x -10..20 and 5..40 give x_min
// -10, x_max 40 and w 50.
void bam_dir_add_frame(BAM_DIR_S *dir, const BAM_FRAME_S *fr, int first) {
  // The first frame sets the box outright; merging it into the zeroed record would stretch the box
  // to the origin.
  if (first) {
    dir->x_min = fr->x_off;
    dir->y_min = fr->y_off;
    dir->x_max = fr->x_max;
    dir->y_max = fr->y_max;
    dir->w = fr->w;
    dir->h = fr->h;
    return;
  }
  if (fr->x_off < dir->x_min) dir->x_min = fr->x_off;
  if (fr->x_max > dir->x_max) dir->x_max = fr->x_max;
  if (fr->y_off < dir->y_min) dir->y_min = fr->y_off;
  if (fr->y_max > dir->y_max) dir->y_max = fr->y_max;
  dir->w = dir->x_max - dir->x_min;
  dir->h = dir->y_max - dir->y_min;
}

// Reads the direction's box as it stands, so read_cycles calls it after adding all of that
// direction's frames.
void bam_anim_add_dir(BAM_ANIM_S *anim, const BAM_DIR_S *dir, int first) {
  if (first) {
    anim->x_min = dir->x_min;
    anim->y_min = dir->y_min;
    anim->x_max = dir->x_max;
    anim->y_max = dir->y_max;
    anim->w = dir->w;
    anim->h = dir->h;
    return;
  }
  if (dir->x_min < anim->x_min) anim->x_min = dir->x_min;
  if (dir->x_max > anim->x_max) anim->x_max = dir->x_max;
  if (dir->y_min < anim->y_min) anim->y_min = dir->y_min;
  if (dir->y_max > anim->y_max) anim->y_max = dir->y_max;
  anim->w = anim->x_max - anim->x_min;
  anim->h = anim->y_max - anim->y_min;
}

// The result points into the tree, so it dies with free_bam.
const BAM_FRAME_S *bam_frame_at(const BAM_ANIMATION_S *bam, int dir, int frame) {
  if (!bam || !bam->anim || !bam->anim->dirs) return NULL;
  if (dir < 0 || dir >= bam->anim->dir_count) return NULL;
  const BAM_DIR_S *d = &bam->anim->dirs[dir];
  if (!d->frames || frame < 0 || frame >= d->frame_count) return NULL;
  return &d->frames[frame];
}

BITMAP *bam_frame_bitmap(const BAM_ANIMATION_S *bam, const BAM_FRAME_S *fr) {
  if (!fr || !bam || !bam->anim || !bam->anim->bmp) return NULL;
  if (fr->header < 0 || fr->header >= bam->anim->bmp_count) return NULL;
  // Still null for an entry without a picture, since decoding leaves its slot untouched.
  return bam->anim->bmp[fr->header];
}

// Also takes a half-built tree, as decode passes one after a failed load: calloc left the unfilled
// pointers null.
int free_bam(BAM_ANIMATION_S *bam) {
  if (!bam) return 0;
  free(bam->bam_pal);
  free(bam->pal);
  BAM_ANIM_S *anim = bam->anim;
  if (anim) {
    if (anim->dirs) {
      for (int i = 0; i < anim->dir_count; i++) free(anim->dirs[i].frames);
      free(anim->dirs);
    }
    if (anim->bmp) {
      for (int i = 0; i < anim->bmp_count; i++) {
        // If entries 2 and 5 share a picture, both have owner 2, and only i == 2 destroys it.
        int owns = !anim->entries || anim->entries[i].owner == i;  /* a shared one goes once */
        if (anim->bmp[i] && owns) destroy_bitmap(anim->bmp[i]);
      }
      free(anim->bmp);
    }
    // Freed after the loop above, which still reads the owners.
    free(anim->entries);
    free(anim);
  }
  free(bam);
  return 0;
}

// The mask keeps the index within the table's 64 entries, so 64 wraps to 0.
int bam_8bit(int c6) { return _rgb_scale_6[c6 & 63]; }
