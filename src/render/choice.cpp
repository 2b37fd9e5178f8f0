/*
** choice.cpp -- the frames --dir and --frame choose (-1: all of them), the
** one walk over them that every writer takes, and the check that the
** animation has them.
*/
#include "export/export.h"
#include "msg/msg.h"
#include "render/render_steps.h"

int render_dir_chosen(const RENDER_OPTS_S *opts, int d) { return opts->dir < 0 || opts->dir == d; }

int render_all_chosen(const RENDER_OPTS_S *opts) { return opts->dir < 0 && opts->frame < 0; }

// *dir and *frame are the walk's position: start them at 0 and -1, as render_frame_images does,
// and pass them back unchanged for the next match. Frames not chosen are stepped over; -1 means
// none are left.
int render_next_chosen(const BAM_ANIMATION_S *bam, const RENDER_OPTS_S *opts, int *dir,
                       int *frame) {
  while (export_next_frame(bam, dir, frame) == 0)
    if (render_dir_chosen(opts, *dir) && (opts->frame < 0 || opts->frame == *frame)) return 0;
  return -1;
}

int render_frame_images(const BAM_ANIMATION_S *bam, const RENDER_OPTS_S *opts) {
  // Starts at 1 when neither a direction nor a frame is chosen, so three frames with a bitmap give
  // 4, but 3 under a --dir that holds them all.
  int images = render_all_chosen(opts);
  for (int d = 0, f = -1; render_next_chosen(bam, opts, &d, &f) == 0;)
    images += bam_frame_bitmap(bam, bam_frame_at(bam, d, f)) != NULL;
  return images;
}

int render_frames_chosen(const BAM_ANIM_S *a, const RENDER_OPTS_S *opts) {
  for (int d = 0; d < a->dir_count; d++)
    if (render_dir_chosen(opts, d) && a->dirs[d].frame_count > 0) return 1;
  return 0;
}

int render_check_choice(const BAM_ANIM_S *a, const RENDER_OPTS_S *opts) {
  if (opts->dir >= a->dir_count) {
    kav_msg("no direction %d (the animation has %d)\n", opts->dir, a->dir_count);
    return RENDER_FAILED;
  }
  if (opts->frame < 0) return RENDER_OK;
  // One chosen direction that is long enough suffices: with directions of 4 and 8 frames, frame 5
  // passes when dir is -1 and fails when dir is 0.
  for (int d = 0; d < a->dir_count; d++)
    if (render_dir_chosen(opts, d) && opts->frame < a->dirs[d].frame_count) return RENDER_OK;
  kav_msg("no frame %d there\n", opts->frame);
  return RENDER_FAILED;
}

int render_scale(const RENDER_OPTS_S *opts) { return opts->scale > 0 ? opts->scale : 1; }
