/*
** writers.cpp -- what kav_render writes of one animation: the chosen
** frames and the pivot image, a sheet, a swatch grid, animated GIFs or
** WebPs, or the BAM file recoloured; each image counted as it is written.
*/
#include <stdio.h>
#include <string.h>
#include "export/export.h"
#include "msg/msg.h"
#include "os/os.h"
#include "render/render_steps.h"

enum { NO_PREVIEW = -2 };

/* The image `name` (relative to the output folder) stands for direction
   dir on the gallery page, unless one does already. */
static void add_preview(RENDER_RUN_S *run, int dir, const std::string &name) {
  if (!run->opts->gallery || dir == NO_PREVIEW) return;
  for (const RENDER_PREVIEW_S &p : run->card.previews)
    if (p.dir == dir) return;
  run->card.previews.push_back({dir, name, run->opts->format != RENDER_PCX});
}

struct IMAGE_COLOURS_S {       /* what an 8-bit image is written in */
  RGB pal[256];
  unsigned char alpha[256];    /* PNG and WebP: each index's alpha */
};

/* bmp enlarged `scale` times, as the image of `suffix`: 8-bit in
   `colours`, or true-colour (colours null); the preview of direction dir.
   A PNG goes through `last` (may be null). */
static int write_out(RENDER_RUN_S *run, const std::string &suffix, BITMAP *bmp,
                     const IMAGE_COLOURS_S *colours, int scale, int dir, RENDER_PNG_LAST_S *last) {
  BITMAP *out = render_scaled(bmp, scale);
  if (!out) return render_fail("out of memory for ", suffix.c_str());
  std::string name = suffix + render_format_ext(run->opts->format);
  int r = render_write_image(run->base + name, run->anim_path, out, colours ? colours->pal : NULL,
                             colours ? colours->alpha : NULL, run->opts->format, last);
  if (out != bmp) destroy_bitmap(out);
  if (r != 0) return RENDER_FAILED;
  add_preview(run, dir, run->page_base + name);
  render_one_more_image(run);
  return RENDER_OK;
}

/* The line of a file whose images ended at a failed one. */
static int ended(int written, int total) {
  kav_msg("%i of %i images written\n", written, total);
  return RENDER_FAILED;
}

/* Each chosen frame on the animation's box, as S in the viewer writes it;
   the pivot image too when every frame is written, its cross opaque
   whatever entry draws it (only the frames' entry 1 is a shadow). The
   first image not written ends them: on a full disk the next would fail
   the same way. */
int render_write_frames(RENDER_RUN_S *run, BITMAP *canvas, int bg, int line) {
  const BAM_ANIMATION_S *bam = run->anim.bam;
  int total = 0, done = 0, images = render_frame_images(bam, run->opts), written = 0;
  int scale = render_scale(run->opts);
  IMAGE_COLOURS_S frames, pivot;
  render_image_palette(bam, run->opts->shadow, frames.pal, frames.alpha);
  render_image_palette(bam, RENDER_SHADOW_OPAQUE, pivot.pal, pivot.alpha);
  RENDER_PNG_LAST_S last{};
  for (int d = 0, f = -1; render_next_chosen(bam, run->opts, &d, &f) == 0;) total++;
  for (int d = 0, f = -1; render_next_chosen(bam, run->opts, &d, &f) == 0;) {
    render_progress(run->to, ++done, total);
    if (export_frame_canvas(bam, d, f, canvas, bg) != 0) continue;
    if (write_out(run, export_frame_suffix(d, f), canvas, &frames, scale, d, &last) != RENDER_OK)
      return ended(written, images);
    written++;
  }
  if (render_all_chosen(run->opts)) {
    export_pivot_canvas(bam, canvas, bg, line);
    if (write_out(run, EXPORT_PIVOT_SUFFIX, canvas, &pivot, scale, NO_PREVIEW, NULL) != RENDER_OK)
      return ended(written, images);
  }
  return RENDER_OK;
}

void render_sheet_shape(const BAM_ANIM_S *a, const RENDER_OPTS_S *opts, RENDER_SHEET_S *s) {
  s->first = opts->dir >= 0 ? opts->dir : 0;
  s->last = opts->dir >= 0 ? opts->dir : a->dir_count - 1;
  s->cols = 1;
  for (int d = s->first; d <= s->last; d++)
    if (a->dirs[d].frame_count > s->cols) s->cols = a->dirs[d].frame_count;
}

int render_write_sheet(RENDER_RUN_S *run, BITMAP *canvas, int bg) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  RENDER_SHEET_S s;
  render_sheet_shape(a, run->opts, &s);
  BITMAP *sheet = render_bitmap(8, (int64_t)s.cols * a->w, (int64_t)(s.last - s.first + 1) * a->h);
  if (!sheet) return render_fail("out of memory for the sheet", NULL);
  clear_to_color(sheet, bg);
  for (int d = s.first; d <= s.last; d++)
    for (int f = 0; f < a->dirs[d].frame_count; f++)
      if (export_frame_canvas(run->anim.bam, d, f, canvas, bg) == 0)
        blit(canvas, sheet, 0, 0, f * a->w, (d - s.first) * a->h, a->w, a->h);
  int dir = run->opts->dir;
  std::string suffix = (dir >= 0 ? export_dir_suffix(dir) : "") + "_sheet";
  IMAGE_COLOURS_S colours;
  render_image_palette(run->anim.bam, run->opts->shadow, colours.pal, colours.alpha);
  int r = write_out(run, suffix, sheet, &colours, render_scale(run->opts), dir >= 0 ? dir : -1, NULL);
  destroy_bitmap(sheet);
  return r;
}

enum { SWATCH_COLUMNS = 10, LABEL_H = 12, GAP = 2 };

void render_swatch_grid(const RENDER_RUN_S *run, RENDER_SWATCH_GRID_S *g) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int k = render_scale(run->opts);
  g->rows = run->pal32->h;
  g->cell_w = a->w * k > 40 ? a->w * k : 40;
  g->cell_h = a->h * k + LABEL_H;
  g->cols = g->rows < SWATCH_COLUMNS ? g->rows : SWATCH_COLUMNS;
  g->w = (int64_t)g->cols * (g->cell_w + GAP) + GAP;
  g->h = (int64_t)((g->rows + g->cols - 1) / g->cols) * (g->cell_h + GAP) + GAP;
}

/* Gradient row r's cell of the grid: the frame on `canvas` in the colours
   as they stand, drawn into `cell` (the background as `backdrop`), then
   enlarged over the row's number. */
static void swatch_cell(const RENDER_RUN_S *run, const RENDER_SWATCH_GRID_S *g, int r,
                        BITMAP *canvas, int bg, int backdrop, BITMAP *cell, BITMAP *grid) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int k = render_scale(run->opts), cell_w = g->cell_w, cell_h = g->cell_h, cols = g->cols;
  for (int y = 0; y < a->h; y++)
    for (int x = 0; x < a->w; x++) {
      int i = canvas->line[y][x];
      const RGB *c = &run->anim.bam->pal[i];
      putpixel(cell, x, y, i == bg ? backdrop : makecol_depth(32, bam_8bit(c->r), bam_8bit(c->g),
                                                              bam_8bit(c->b)));
    }
  int x0 = GAP + (r % cols) * (cell_w + GAP), y0 = GAP + (r / cols) * (cell_h + GAP);
  rectfill(grid, x0, y0, x0 + cell_w - 1, y0 + cell_h - 1, backdrop);
  stretch_blit(cell, grid, 0, 0, a->w, a->h, x0 + (cell_w - a->w * k) / 2, y0, a->w * k, a->h * k);
  textprintf_centre_ex(grid, font, x0 + cell_w / 2, y0 + a->h * k + 2,
                       makecol_depth(32, 255, 255, 255), -1, "%d", run->cmap_idx[r]);
}

int render_write_swatches(RENDER_RUN_S *run, BITMAP *canvas, int bg) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int layer = run->opts->swatches;
  int d = run->opts->dir >= 0 ? run->opts->dir : 0, f = run->opts->frame >= 0 ? run->opts->frame : 0;
  if (export_frame_canvas(run->anim.bam, d, f, canvas, bg) != 0)
    return render_fail("no picture to show in direction 0 frame 0 (choose one with --dir and --frame)",
                       NULL);
  RENDER_SWATCH_GRID_S g;
  render_swatch_grid(run, &g);
  BITMAP *grid = render_bitmap(32, g.w, g.h);
  BITMAP *cell = render_bitmap(32, a->w, a->h);
  if (!grid || !cell) {
    if (grid) destroy_bitmap(grid);
    if (cell) destroy_bitmap(cell);
    return render_fail("out of memory for the swatches", NULL);
  }
  clear_to_color(grid, makecol_depth(32, 24, 24, 24));
  int backdrop = makecol_depth(32, 56, 56, 56);
  LAYER_S *l = &run->anim.choice.layers[layer];
  for (int r = 0; r < g.rows; r++) {
    render_progress(run->to, r + 1, g.rows);
    l->active = -1;
    l->row = (int16_t)r;
    render_recolour(run);
    swatch_cell(run, &g, r, canvas, bg, backdrop, cell, grid);
  }
  char suffix[32];
  snprintf(suffix, sizeof suffix, "_swatches_layer%d", layer);
  int status = write_out(run, suffix, grid, NULL, 1, -1, NULL);  /* the cells are enlarged already */
  destroy_bitmap(cell);
  destroy_bitmap(grid);
  return status;
}

/* One line for the chosen directions without frames: "direction 2 has
   ...", "directions 3, 5 and 7 have ...". */
static void say_empty(const std::vector<int> &empty, const char *word) {
  if (empty.empty()) return;
  std::string list = render_spoken_list(empty);
  if (empty.size() == 1) kav_msg("direction %s has no frames; no %s written for it\n", list.c_str(), word);
  else kav_msg("directions %s have no frames; no %s written for them\n", list.c_str(), word);
}

struct ANIM_COLOURS_S {        /* the colours every animated image of a file is made in */
  unsigned char clear[256];    /* GIF: the indexes drawn transparent */
  RGB pal[256];                /* WebP: each index's colour and alpha */
  unsigned char alpha[256];
};

/* Non-zero when every frame of direction d shows one picture on the
   canvas (a frame without a picture shows the background bg). */
static int one_picture(const BAM_ANIMATION_S *bam, int d, int bg) {
  const BAM_ANIM_S *a = bam->anim;
  int frames = a->dirs[d].frame_count, f = 1;
  while (f < frames && bam_frame_at(bam, d, f) == bam_frame_at(bam, d, 0)) f++;
  if (f == frames) return 1;  /* one frame entry throughout */
  BITMAP *first = render_bitmap(8, a->w, a->h), *other = render_bitmap(8, a->w, a->h);
  int same = first && other;
  if (same && export_frame_canvas(bam, d, 0, first, bg) != 0) clear_to_color(first, bg);
  for (; same && f < frames; f++) {
    if (export_frame_canvas(bam, d, f, other, bg) != 0) clear_to_color(other, bg);
    for (int y = 0; same && y < a->h; y++) same = memcmp(first->line[y], other->line[y], (size_t)a->w) == 0;
  }
  if (first) destroy_bitmap(first);
  if (other) destroy_bitmap(other);
  return same;
}

/* Direction d as an animated GIF or WebP, written as `name`; a WebP of one
   picture all along is a still at every scale (a GIF of it is one image
   already). 0 / -1 after its line. */
static int write_animation(const RENDER_RUN_S *run, int d, const ANIM_COLOURS_S *c, int bg,
                           const std::string &name) {
  int fps = run->opts->fps > 0 ? run->opts->fps : RENDER_FPS, scale = render_scale(run->opts);
  const BAM_ANIMATION_S *bam = run->anim.bam;
  std::vector<unsigned char> bytes;
  int r;
  if (run->opts->format == RENDER_GIF)
    r = render_gif_encode(bam, d, c->clear, bg, scale, fps, name.c_str(), &bytes);
  else if (one_picture(bam, d, bg))
    r = render_webp_still(bam, d, c->pal, c->alpha, bg, scale, name.c_str(), &bytes);
  else
    r = render_webp_encode(bam, d, c->pal, c->alpha, bg, scale, fps, name.c_str(), &bytes);
  if (r != 0) return -1;
  return export_write_file(name.c_str(), run->anim_path, bytes.data(), bytes.size());
}

/* An empty direction writes none; the first not written ends them. */
int render_write_animations(RENDER_RUN_S *run, int bg) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  const char *word = render_format_word(run->opts->format);
  ANIM_COLOURS_S colours;
  render_clear_indexes(run->anim.bam->bam_pal, colours.clear);
  render_image_palette(run->anim.bam, run->opts->shadow, colours.pal, colours.alpha);
  int images = 0, written = 0;
  for (int d = 0; d < a->dir_count; d++)
    images += render_dir_chosen(run->opts, d) && a->dirs[d].frame_count > 0;
  std::vector<int> empty;
  for (int d = 0; d < a->dir_count; d++) {
    if (!render_dir_chosen(run->opts, d)) continue;
    if (a->dirs[d].frame_count <= 0) {
      empty.push_back(d);
      continue;
    }
    render_progress(run->to, d + 1, a->dir_count);
    std::string leaf = export_dir_suffix(d) + render_format_ext(run->opts->format);
    if (write_animation(run, d, &colours, bg, run->base + leaf) != 0) {
      say_empty(empty, word);
      return ended(written, images);
    }
    add_preview(run, d, run->page_base + leaf);
    render_one_more_image(run);
    written++;
  }
  say_empty(empty, word);
  return RENDER_OK;
}

int render_write_no_frames(RENDER_RUN_S *run) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  const char *word = render_format_word(run->opts->format);
  if (a->dir_count == 0) kav_msg("the animation has no directions; no %s written\n", word);
  std::vector<int> empty;
  for (int d = 0; d < a->dir_count; d++)
    if (render_dir_chosen(run->opts, d)) empty.push_back(d);
  say_empty(empty, word);
  return RENDER_OK;
}

int render_write_bam(RENDER_RUN_S *run) {
  unsigned char rgb[256][3], written[256];
  layers_recolour_entries(run->anim.bam, run->anim.choice.layers, run->pal32, rgb, written);
  std::string name = run->out + "/" + os_path_leaf(run->anim_path);
  std::vector<unsigned char> room;
  const unsigned char *bytes;
  size_t size;
  if (render_bam_encode(run->anim.buf, run->anim.size, rgb, written, name.c_str(), &room, &bytes,
                        &size) != 0 ||
      export_write_file(name.c_str(), run->anim_path, bytes, size) != 0)
    return RENDER_FAILED;
  render_one_more_image(run);
  return RENDER_OK;
}
