/*
** snapshots.cpp -- what Esc leaves beside the animation: the screen, the
** current frame as it is decoded, and the user file.
*/
#include "export/export.h"

int save_exit_snapshots(const char *anim_path, const CHOICE_S *c, BITMAP *buffer,
                        const BAM_ANIMATION_S *bam) {
  /* each step runs whatever became of the one before */
  int failed = 0;
  if (buffer)
    failed |= export_save_pcx(make_out_name(anim_path, "_screen.pcx").c_str(), anim_path, buffer,
                              NULL) != 0;
  BITMAP *pic = bam_frame_bitmap(bam, bam_frame_at(bam, c->dir, c->frame));
  if (pic)
    failed |= export_save_pcx(make_out_name(anim_path, ".pcx").c_str(), anim_path, pic,
                              bam->pal) != 0;
  failed |= write_user_file(anim_path, c) != 0;
  return failed ? -1 : 0;
}
