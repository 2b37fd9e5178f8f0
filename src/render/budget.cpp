/*
** budget.cpp -- what one file's images ask for, held before any image is
** made: their pixels together against --max-pixels, and the memory that
** making the largest of them takes, in its format's encoder, against the
** picture budget (the batch's memory, shared among its jobs).
*/
#include "msg/msg.h"
#include "render/render_steps.h"

/* Bytes a pixel of an image takes while it is made, beyond the 8-bit
   canvas it is drawn from, for each format (RENDER_PNG, PCX, GIF, BAM,
   WebP). PNG and PCX: the enlarged copy and the encoded bytes in a
   growing vector (up to 2 and 3 bytes a pixel where nothing packs).
   GIF: the encoder's screens and rectangles; WebP: libwebp's animation
   encoder, its ARGB picture, its canvases and the lossless encoder's
   buffers. Measured as the peak resident size of kav_render on a box of
   2 frames (its two dots at opposite corners) at 4000 x 4000, 8000 x
   8000 and 16000 x 16000 pixels: WebP 272, 1,069 and 4,256 MB, 17.0 bytes
   a pixel from one size to the next (16 beyond the canvas at --scale 2);
   GIF 68, 256 and 1,006 MB, 4.0 bytes a pixel (4.1 beyond the canvas at
   --scale 2); PNG and PCX 1.1 at 8000 x 8000, the canvas. The factors
   round those up. */
static const int BYTES_A_PIXEL[RENDER_FORMATS] = {3, 4, 5, 0, 17};

enum { MIB = 1 << 20 };

struct ASKED_S {               /* what a file's images come to */
  int64_t images;              /* how many */
  int64_t pixels;              /* all of them together */
  int64_t largest;             /* pixels of the largest, as written */
  int64_t drawn;               /* pixels it is drawn on before it is enlarged */
  int depth;                   /* its bytes a pixel: 1, or 4 for the swatch grid */
};

/* The images asked for: the canvas (enlarged) times the images, or the one
   sheet or swatch grid. */
static void images_asked(const RENDER_RUN_S *run, ASKED_S *ask) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int64_t k = render_scale(run->opts), box = (int64_t)a->w * a->h, canvas = box * k * k;
  *ask = ASKED_S{1, canvas, canvas, box, 1};
  if (run->opts->swatches) {
    RENDER_SWATCH_GRID_S g;
    render_swatch_grid(run, &g);
    *ask = ASKED_S{1, g.w * g.h, g.w * g.h, box, 4};
  } else if (run->opts->format == RENDER_GIF || run->opts->format == RENDER_WEBP) {
    ask->images = 0;
    for (int d = 0; d < a->dir_count; d++)
      if (render_dir_chosen(run->opts, d)) ask->images += a->dirs[d].frame_count;
    ask->pixels = ask->images * canvas;
    if (!render_frames_chosen(a, run->opts)) ask->largest = 0;  /* none is made */
  } else if (run->opts->sheet) {
    RENDER_SHEET_S s;
    render_sheet_shape(a, run->opts, &s);
    ask->drawn = (int64_t)s.cols * (s.last - s.first + 1) * box;
    ask->pixels = ask->largest = ask->drawn * k * k;
  } else {
    ask->images = render_frame_images(run->anim.bam, run->opts);
    ask->pixels = ask->images * canvas;
  }
}

/* Non-zero when the format takes an image of the box's size at all: the
   encoder refuses a larger one with its own line before it takes memory. */
static int side_taken(const RENDER_RUN_S *run) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int64_t k = render_scale(run->opts), most = render_side_max(run->opts->format);
  if (run->opts->swatches || run->opts->sheet) return 1;  /* PNG or PCX */
  return (int64_t)a->w * k <= most && (int64_t)a->h * k <= most;
}

/* Files worked on at once, each with its share of the memory. */
static int64_t sharing(const RENDER_OPTS_S *opts) {
  return (int64_t)opts->files.size() < opts->jobs ? (int64_t)opts->files.size() : opts->jobs;
}

int render_check_pixels(const RENDER_RUN_S *run) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  const char *word = render_format_word(run->opts->format);
  ASKED_S ask;
  if (a->w <= 0 || a->h <= 0) return RENDER_OK;  /* nothing drawn, the writers say so */
  images_asked(run, &ask);
  if (ask.pixels > run->opts->max_pixels) {
    kav_msg("the animation's box is %i x %i pixels: its %lli images come to %lli pixels, over the "
            "limit of %lli (--max-pixels raises it)\n", a->w, a->h, (long long)ask.images,
            (long long)ask.pixels, (long long)run->opts->max_pixels);
    return RENDER_FAILED;
  }
  /* a canvas that cannot be made, or an image the format cannot hold, has its own line */
  if (ask.largest == 0 || !bam_bitmap_fits(8, a->w, a->h) || !side_taken(run)) return RENDER_OK;
  int64_t need = ask.drawn + ask.largest * ask.depth * BYTES_A_PIXEL[run->opts->format];
  int64_t budget = bam_picture_budget(), jobs = sharing(run->opts);
  if (need <= budget) return RENDER_OK;
  std::string whose = jobs > 1 ? "for each of " + std::to_string(jobs) + " files at once"
                               : std::string("for one file");
  kav_msg("the animation's box is %i x %i pixels: its %s images take about %lli MiB each to "
          "make, over the %lli MiB of memory there is %s\n", a->w, a->h, word,
          (long long)((need + MIB - 1) / MIB), (long long)(budget / MIB), whose.c_str());
  return RENDER_FAILED;
}
