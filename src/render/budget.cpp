/*
** budget.cpp -- the pixels of every image one file asks for, held against
** --max-pixels before any image is made.
*/
#include "msg/msg.h"
#include "render/render_steps.h"

/* Pixels of every image asked for, together: the canvas (enlarged) times
   the images, or the one sheet or swatch grid. */
static int64_t pixels_asked(const RENDER_RUN_S *run, int64_t *images) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int64_t k = render_scale(run->opts), canvas = (int64_t)a->w * k * a->h * k;
  *images = 1;
  if (run->opts->swatches) {
    RENDER_SWATCH_GRID_S g;
    render_swatch_grid(run, &g);
    return g.w * g.h;
  }
  if (run->opts->format == RENDER_GIF || run->opts->format == RENDER_WEBP) {
    *images = 0;
    for (int d = 0; d < a->dir_count; d++)
      if (render_dir_chosen(run->opts, d)) *images += a->dirs[d].frame_count;
    return *images * canvas;
  }
  if (run->opts->sheet) {
    RENDER_SHEET_S s;
    render_sheet_shape(a, run->opts, &s);
    return (int64_t)s.cols * (s.last - s.first + 1) * canvas;
  }
  *images = render_frame_images(run->anim.bam, run->opts);
  return *images * canvas;
}

int render_check_pixels(const RENDER_RUN_S *run) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int64_t images, pixels = pixels_asked(run, &images);
  if (a->w <= 0 || a->h <= 0 || pixels <= run->opts->max_pixels) return RENDER_OK;
  kav_msg("the animation's box is %i x %i pixels: its %lli images come to %lli pixels, over the "
          "limit of %lli (--max-pixels raises it)\n", a->w, a->h, (long long)images,
          (long long)pixels, (long long)run->opts->max_pixels);
  return RENDER_FAILED;
}
