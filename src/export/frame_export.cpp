/*
** frame_export.cpp -- S: every frame of every direction on a canvas the
** size of the whole animation, pivot on one point, then the pivot alone.
*/
#include <stdio.h>
#include "export/export_steps.h"
#include "msg/msg.h"

void export_indexes(const BAM_ANIMATION_S *bam, int *background, int *line) {
  int bg = 0, ln = 1;
  for (int i = 0; bam && bam->bam_pal && i < 256; i++) {
    const BAM_PAL_ENTRY_S *e = &bam->bam_pal[i];
    if (bam_is_green(e)) bg = i;  /* the last one: see bam_is_green */
    if (e->r == 0 && e->g == 0 && e->b == 0) ln = i;
  }
  if (bg == ln) {  /* the lines must show */
    bg = 0;
    ln = 1;
  }
  *background = bg;
  *line = ln;
}

int export_frame_canvas(const BAM_ANIMATION_S *bam, int dir, int frame, BITMAP *canvas,
                        int background) {
  const BAM_ANIM_S *a = bam->anim;
  const BAM_FRAME_S *fr = bam_frame_at(bam, dir, frame);
  BITMAP *pic = bam_frame_bitmap(bam, fr);
  if (!pic) return -1;
  clear_to_color(canvas, background);
  blit(pic, canvas, 0, 0, fr->x_off - a->x_min, fr->y_off - a->y_min, fr->w, fr->h);
  return 0;
}

void export_pivot_canvas(const BAM_ANIMATION_S *bam, BITMAP *canvas, int background, int line) {
  const BAM_ANIM_S *a = bam->anim;
  clear_to_color(canvas, background);
  hline(canvas, 0, -a->y_min, a->w, line);
  vline(canvas, -a->x_min, 0, a->h, line);
}

int export_next_frame(const BAM_ANIMATION_S *bam, int *dir, int *frame) {
  const BAM_ANIM_S *a = bam ? bam->anim : NULL;
  if (!a || !a->dirs) return -1;
  int d = *dir, f = *frame + 1;
  while (d < a->dir_count && f >= a->dirs[d].frame_count) {
    d++;
    f = 0;
  }
  if (d >= a->dir_count) return -1;
  *dir = d;
  *frame = f;
  return 0;
}

/* The canvas of the animation's box, or null after its message; a box of
   no frame with a bitmap may be negative, and no canvas is made for it. */
static BITMAP *make_canvas(const BAM_ANIM_S *a) {
  BITMAP *canvas = bam_create_bitmap(8, a->w, a->h);
  if (!canvas)
    kav_msg("kav_pcx_save() ERROR :can't create a bitmap of %i * %i pixels\n", a->w, a->h);
  return canvas;
}

/* Every frame that has a picture, then the pivot image. A failed image
   ends the export: on a full disk the next ones would fail the same way. */
static int write_frames(const char *anim_path, const BAM_ANIMATION_S *bam, BITMAP *canvas,
                        EXPORT_COUNT_S *count) {
  int bg, ln, total = 1, written = 0;
  export_indexes(bam, &bg, &ln);
  for (int i = 0, j = -1; export_next_frame(bam, &i, &j) == 0;)
    total += bam_frame_bitmap(bam, bam_frame_at(bam, i, j)) != NULL;
  for (int i = 0, j = -1; export_next_frame(bam, &i, &j) == 0;) {
    /* a frame without a picture is skipped; the others keep their numbers */
    if (export_frame_canvas(bam, i, j, canvas, bg) != 0) continue;
    if (export_save_pcx(export_frame_name(anim_path, i, j).c_str(), anim_path, canvas, bam->pal) != 0)
      break;
    written++;
  }
  if (written == total - 1) {
    export_pivot_canvas(bam, canvas, bg, ln);
    if (export_save_pcx((export_stem(anim_path) + EXPORT_PIVOT_SUFFIX ".pcx").c_str(), anim_path, canvas, bam->pal) == 0)
      written++;
  }
  count->written = written;
  count->tried = total;
  if (written == total) return 0;
  kav_msg("kav_pcx_save() : %i of %i images written\n", written, total);
  return -1;
}

/* -1 after its line when a canvas of the box holds no pixel: no image,
   not even the pivot image, would show anything. */
static int box_empty(const BAM_ANIM_S *a) {
  if (a->w != 0 && a->h != 0) return 0;
  kav_msg("kav_pcx_save() : nothing to draw: the animation's box is empty, 0 images written\n");
  return -1;
}

/* -1 after its line when the images would pass EXPORT_MAX_PIXELS in all. */
static int over_limit(const BAM_ANIMATION_S *bam) {
  const BAM_ANIM_S *a = bam->anim;
  int images = 1;
  for (int i = 0, j = -1; export_next_frame(bam, &i, &j) == 0;)
    images += bam_frame_bitmap(bam, bam_frame_at(bam, i, j)) != NULL;
  long long pixels = (long long)images * a->w * a->h;
  if (pixels <= EXPORT_MAX_PIXELS) return 0;
  kav_msg("kav_pcx_save() : the animation's box is %i x %i pixels: its %i images come to %lli "
          "pixels, over the limit of %lli; 0 images written\n",
          a->w, a->h, images, pixels, (long long)EXPORT_MAX_PIXELS);
  return -1;
}

int kav_pcx_save(const char *anim_path, const BAM_ANIMATION_S *bam, EXPORT_COUNT_S *count) {
  EXPORT_COUNT_S none;
  if (!count) count = &none;
  count->written = count->tried = 0;
  count->no_canvas = 0;
  if (!bam || !bam->anim) return 0;
  if (box_empty(bam->anim)) return -1;
  BITMAP *canvas = make_canvas(bam->anim);
  if (!canvas) {
    count->no_canvas = -1;
    return -1;
  }
  int r = over_limit(bam) ? -1 : write_frames(anim_path, bam, canvas, count);
  destroy_bitmap(canvas);
  return r;
}
