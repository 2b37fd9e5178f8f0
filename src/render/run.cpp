/*
** run.cpp -- kav_render's work on one animation: load it, colour its
** layers as the viewer would, and write what was asked for.
*/
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "export/export.h"
#include "input/input.h"
#include "msg/msg.h"
#include "os/os.h"
#include "render/render.h"

struct RUN_S {               /* one file's work, beside the options that ask for it */
  const RENDER_OPTS_S *opts;
  const char *anim_path;     /* the file worked on */
  std::string out;           /* its output folder: --out, and its subfolder there */
  const RENDER_TO_S *to;     /* where its report, progress and result go */
  OPENED_S anim;             /* the animation, its colours and the layers chosen */
  BITMAP *pal32;
  int *cmap_idx;             /* number of each gradient row */
  std::string base;          /* output folder + the animation's export stem */
  std::string sub;           /* the subfolder of --out its files go into ("a/b/"), or "" */
  std::string page_base;     /* base as the gallery page, in --out, links it: subfolder + stem */
  RENDER_RESULT_S result;    /* images written so far, then the status */
  RENDER_CARD_S card;        /* with --gallery: what the page shows of the file */
};

enum { NO_PREVIEW = -2 };

static int fail(const char *what, const char *arg) {
  kav_msg("%s%s\n", what, arg ? arg : "");
  return RENDER_FAILED;
}

static void release(RUN_S *run) {
  opened_free(&run->anim);
  free(run->cmap_idx);
  if (run->pal32) destroy_bitmap(run->pal32);
}

/* The result as it stands, to the parent's pipe when there is one; the
   last one followed by the card with --gallery. */
static void tell(RUN_S *run) {
  if (run->to->result_fd < 0) return;
  std::string card;
  if (run->result.finished && run->opts->gallery) card = render_card_text(&run->card);
  run->result.card_size = (int)card.size();
  os_write_all(run->to->result_fd, &run->result, sizeof run->result);
  os_write_all(run->to->result_fd, card.data(), card.size());
}

static void one_more_image(RUN_S *run) {
  run->result.images++;
  tell(run);
}

static int load_library(RUN_S *run) {
  std::string tried;
  std::string dir = layers_gradient_dir(run->opts->gradients.c_str(), &tried);
  if (layers_load_gradient_folder(dir, &run->pal32, &run->cmap_idx, run->anim.choice.layers) == 0)
    return RENDER_OK;
  if (tried.empty()) kav_msg("no gradient library in %s (given with --gradients)\n", dir.c_str());
  else if (run->opts->gradients_given) kav_msg("no gradient library in %s\n", tried.c_str());
  else kav_msg("no gradient library in %s; name its folder with --gradients\n", tried.c_str());
  return RENDER_FAILED;
}

/* Numbers as a sentence names them: "3", "3 and 5", "1, 3 and 5". */
static std::string spoken_list(const std::vector<int> &numbers) {
  std::string list;
  for (size_t i = 0; i < numbers.size(); i++) {
    list += i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ";
    list += std::to_string(numbers[i]);
  }
  return list;
}

/* --layer and --off over the user file's or the scan's choice, then the
   library's range. Layers the frames do not use stay off, as the viewer's
   keys leave them, told in one line. */
static int choose_layers(RUN_S *run) {
  const RENDER_OPTS_S *o = run->opts;
  LAYER_S *layers = run->anim.choice.layers;
  std::vector<int> unused;
  for (int k = 1; k < LAYER_COUNT; k++) {
    if (o->layer_row[k] >= 0 && layers[k].used != -1) {
      unused.push_back(k);
    } else if (o->layer_row[k] >= 0) {
      layers[k].active = -1;
      layers[k].row = (int16_t)o->layer_row[k];
    }
    if (o->layer_off[k]) layers[k].active = 0;
  }
  if (unused.size() == 1) kav_msg("layer %d is not used by the frames; left off\n", unused[0]);
  if (unused.size() > 1)
    kav_msg("layers %s are not used by the frames; left off\n", spoken_list(unused).c_str());
  if (o->swatches && layers[o->swatches].used != -1) {
    kav_msg("--swatches %d: layer %d is not used by the frames, its cells would all be the same\n",
            o->swatches, o->swatches);
    return RENDER_USAGE;
  }
  int status = load_library(run);
  if (status != RENDER_OK) return status;
  for (int k = 1; k < LAYER_COUNT; k++)
    if (o->layer_row[k] >= run->pal32->h && layers[k].used == -1) {
      kav_msg("--layer %d=%d: the gradient library has rows 0 to %d\n", k, o->layer_row[k],
              run->pal32->h - 1);
      return RENDER_USAGE;
    }
  return RENDER_OK;
}

static void recolour(RUN_S *run) {
  recolour_palette(run->anim.bam, run->anim.choice.layers, run->anim.pal_backup, run->pal32);
}

static int scale_of(const RUN_S *run) { return run->opts->scale > 0 ? run->opts->scale : 1; }

/* The image `name` (relative to the output folder) stands for direction
   dir on the gallery page, unless one does already. */
static void add_preview(RUN_S *run, int dir, const std::string &name) {
  if (!run->opts->gallery || dir == NO_PREVIEW) return;
  for (const RENDER_PREVIEW_S &p : run->card.previews)
    if (p.dir == dir) return;
  run->card.previews.push_back({dir, name, run->opts->format != RENDER_PCX});
}

/* bmp enlarged `scale` times, as the image of `suffix`: 8-bit in the
   animation's colours (the shadow as asked), or true-colour (indexed 0);
   the preview of direction dir. */
static int write_out(RUN_S *run, const std::string &suffix, BITMAP *bmp, int indexed, int scale,
                     int dir) {
  BITMAP *out = render_scaled(bmp, scale);
  if (!out) return fail("out of memory for ", suffix.c_str());
  RGB pal[256];
  unsigned char alpha[256];
  render_image_palette(run->anim.bam, run->opts->shadow, pal, alpha);
  std::string name = suffix + render_format_ext(run->opts->format);
  int r = render_write_image(run->base + name, run->anim_path, out, indexed ? pal : NULL,
                             indexed ? alpha : NULL, run->opts->format);
  if (out != bmp) destroy_bitmap(out);
  if (r != 0) return RENDER_FAILED;
  add_preview(run, dir, run->page_base + name);
  one_more_image(run);
  return RENDER_OK;
}

static int in_range(const RUN_S *run, int d, int f) {
  return (run->opts->dir < 0 || run->opts->dir == d) && (run->opts->frame < 0 || run->opts->frame == f);
}

/* Chosen frames that have a picture, and the pivot image when all are chosen. */
static int frame_images(const RUN_S *run) {
  int images = run->opts->dir < 0 && run->opts->frame < 0;
  for (int d = 0, f = -1; export_next_frame(run->anim.bam, &d, &f) == 0;)
    images += in_range(run, d, f) && bam_frame_bitmap(run->anim.bam, bam_frame_at(run->anim.bam, d, f));
  return images;
}

/* The line of a file whose images ended at a failed one. */
static int ended(int written, int total) {
  kav_msg("%i of %i images written\n", written, total);
  return RENDER_FAILED;
}

/* Each chosen frame on the animation's box, as S in the viewer writes it;
   the pivot image too when every frame is written. The first image not
   written ends them: on a full disk the next would fail the same way. */
static int render_frames(RUN_S *run, BITMAP *canvas, int bg, int line) {
  int total = 0, done = 0, images = frame_images(run), written = 0;
  for (int d = 0, f = -1; export_next_frame(run->anim.bam, &d, &f) == 0;) total += in_range(run, d, f);
  for (int d = 0, f = -1; export_next_frame(run->anim.bam, &d, &f) == 0;) {
    if (!in_range(run, d, f)) continue;
    render_progress(run->to, ++done, total);
    if (export_frame_canvas(run->anim.bam, d, f, canvas, bg) != 0) continue;
    if (write_out(run, export_frame_suffix(d, f), canvas, 1, scale_of(run), d) != RENDER_OK)
      return ended(written, images);
    written++;
  }
  if (run->opts->dir < 0 && run->opts->frame < 0) {
    export_pivot_canvas(run->anim.bam, canvas, bg, line);
    if (write_out(run, EXPORT_PIVOT_SUFFIX, canvas, 1, scale_of(run), NO_PREVIEW) != RENDER_OK)
      return ended(written, images);
  }
  return RENDER_OK;
}

/* Frames side by side, one row per direction. */
static int render_sheet(RUN_S *run, BITMAP *canvas, int bg) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int first = run->opts->dir >= 0 ? run->opts->dir : 0;
  int last = run->opts->dir >= 0 ? run->opts->dir : a->dir_count - 1;
  int cols = 1;
  for (int d = first; d <= last; d++) if (a->dirs[d].frame_count > cols) cols = a->dirs[d].frame_count;
  BITMAP *sheet = render_bitmap(8, (int64_t)cols * a->w, (int64_t)(last - first + 1) * a->h);
  if (!sheet) return fail("out of memory for the sheet", NULL);
  clear_to_color(sheet, bg);
  for (int d = first; d <= last; d++)
    for (int f = 0; f < a->dirs[d].frame_count; f++)
      if (export_frame_canvas(run->anim.bam, d, f, canvas, bg) == 0)
        blit(canvas, sheet, 0, 0, f * a->w, (d - first) * a->h, a->w, a->h);
  std::string suffix = (run->opts->dir >= 0 ? export_dir_suffix(run->opts->dir) : "") + "_sheet";
  int r = write_out(run, suffix, sheet, 1, scale_of(run), run->opts->dir >= 0 ? run->opts->dir : -1);
  destroy_bitmap(sheet);
  return r;
}

enum { SWATCH_COLUMNS = 10, LABEL_H = 12, GAP = 2 };

struct SWATCH_GRID_S {       /* how the swatch grid is laid out */
  int rows, cols;            /* gradient rows, cells a line */
  int cell_w, cell_h;
  int64_t w, h;              /* the whole grid */
};

static void swatch_grid(const RUN_S *run, SWATCH_GRID_S *g) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int k = scale_of(run);
  g->rows = run->pal32->h;
  g->cell_w = a->w * k > 40 ? a->w * k : 40;
  g->cell_h = a->h * k + LABEL_H;
  g->cols = g->rows < SWATCH_COLUMNS ? g->rows : SWATCH_COLUMNS;
  g->w = (int64_t)g->cols * (g->cell_w + GAP) + GAP;
  g->h = (int64_t)((g->rows + g->cols - 1) / g->cols) * (g->cell_h + GAP) + GAP;
}

/* The frame in every gradient row for one layer, a labelled cell each. */
static int render_swatches(RUN_S *run, BITMAP *canvas, int bg) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int layer = run->opts->swatches;
  int d = run->opts->dir >= 0 ? run->opts->dir : 0, f = run->opts->frame >= 0 ? run->opts->frame : 0;
  if (export_frame_canvas(run->anim.bam, d, f, canvas, bg) != 0)
    return fail("no picture to show in direction 0 frame 0 (choose one with --dir and --frame)", NULL);
  SWATCH_GRID_S g;
  swatch_grid(run, &g);
  int rows = g.rows, k = scale_of(run), cell_w = g.cell_w, cell_h = g.cell_h, cols = g.cols;
  BITMAP *grid = render_bitmap(32, g.w, g.h);
  BITMAP *cell = render_bitmap(32, a->w, a->h);
  if (!grid || !cell) {
    if (grid) destroy_bitmap(grid);
    if (cell) destroy_bitmap(cell);
    return fail("out of memory for the swatches", NULL);
  }
  clear_to_color(grid, makecol_depth(32, 24, 24, 24));
  int backdrop = makecol_depth(32, 56, 56, 56);
  LAYER_S *l = &run->anim.choice.layers[layer];
  for (int r = 0; r < rows; r++) {
    render_progress(run->to, r + 1, rows);
    l->active = -1;
    l->row = (int16_t)r;
    recolour(run);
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
  char suffix[32];
  snprintf(suffix, sizeof suffix, "_swatches_layer%d", layer);
  int status = write_out(run, suffix, grid, 0, 1, -1);  /* the cells are enlarged already */
  destroy_bitmap(cell);
  destroy_bitmap(grid);
  return status;
}

/* One line for the chosen directions without frames: "direction 2 has
   ...", "directions 3, 5 and 7 have ...". */
static void say_empty(const std::vector<int> &empty, const char *word) {
  if (empty.empty()) return;
  std::string list = spoken_list(empty);
  if (empty.size() == 1) kav_msg("direction %s has no frames; no %s written for it\n", list.c_str(), word);
  else kav_msg("directions %s have no frames; no %s written for them\n", list.c_str(), word);
}

/* One animated GIF or WebP per chosen direction; an empty direction writes
   none. The first not written ends them. */
static int render_animations(RUN_S *run, int bg) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  const char *word = render_format_word(run->opts->format);
  unsigned char clear[256], alpha[256];
  RGB pal[256];
  render_clear_indexes(run->anim.bam->bam_pal, clear);
  render_image_palette(run->anim.bam, run->opts->shadow, pal, alpha);
  int fps = run->opts->fps > 0 ? run->opts->fps : RENDER_FPS, images = 0, written = 0;
  for (int d = 0; d < a->dir_count; d++)
    images += (run->opts->dir < 0 || run->opts->dir == d) && a->dirs[d].frame_count > 0;
  if (a->dir_count == 0) kav_msg("the animation has no directions; no %s written\n", word);
  std::vector<int> empty;
  for (int d = 0; d < a->dir_count; d++) {
    if (run->opts->dir >= 0 && run->opts->dir != d) continue;
    if (a->dirs[d].frame_count <= 0) {
      empty.push_back(d);
      continue;
    }
    render_progress(run->to, d + 1, a->dir_count);
    std::string leaf = export_dir_suffix(d) + render_format_ext(run->opts->format);
    std::string name = run->base + leaf;
    std::vector<unsigned char> bytes;
    int r = run->opts->format == RENDER_GIF
                ? render_gif_encode(run->anim.bam, d, clear, bg, scale_of(run), fps, name.c_str(),
                                    &bytes)
                : render_webp_encode(run->anim.bam, d, pal, alpha, bg, scale_of(run), fps,
                                     name.c_str(), &bytes);
    if (r != 0 || export_write_file(name.c_str(), run->anim_path, bytes.data(), bytes.size()) != 0) {
      say_empty(empty, word);
      return ended(written, images);
    }
    add_preview(run, d, run->page_base + leaf);
    one_more_image(run);
    written++;
  }
  say_empty(empty, word);
  return RENDER_OK;
}

/* Pixels of every image asked for, together: the canvas (enlarged) times
   the images, or the one sheet or swatch grid. */
static int64_t pixels_asked(const RUN_S *run, int64_t *images) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int64_t k = scale_of(run), canvas = (int64_t)a->w * k * a->h * k;
  *images = 1;
  if (run->opts->swatches) {
    SWATCH_GRID_S g;
    swatch_grid(run, &g);
    return g.w * g.h;
  }
  if (run->opts->format == RENDER_GIF || run->opts->format == RENDER_WEBP) {
    *images = 0;
    for (int d = 0; d < a->dir_count; d++)
      if (run->opts->dir < 0 || run->opts->dir == d) *images += a->dirs[d].frame_count;
    return *images * canvas;
  }
  if (run->opts->sheet) {
    int first = run->opts->dir >= 0 ? run->opts->dir : 0;
    int last = run->opts->dir >= 0 ? run->opts->dir : a->dir_count - 1;
    int64_t cols = 1;
    for (int d = first; d <= last; d++) if (a->dirs[d].frame_count > cols) cols = a->dirs[d].frame_count;
    return cols * (last - first + 1) * canvas;
  }
  *images = frame_images(run);
  return *images * canvas;
}

/* RENDER_FAILED after its line when the images would pass --max-pixels. */
static int check_pixels(const RUN_S *run) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int64_t images, pixels = pixels_asked(run, &images);
  if (a->w <= 0 || a->h <= 0 || pixels <= run->opts->max_pixels) return RENDER_OK;
  kav_msg("the animation's box is %i x %i pixels: its %lli images come to %lli pixels, over the "
          "limit of %lli (--max-pixels raises it)\n", a->w, a->h, (long long)images,
          (long long)pixels, (long long)run->opts->max_pixels);
  return RENDER_FAILED;
}

/* The animation itself under its own name in --out, its ramps recoloured. */
static int render_bam_file(RUN_S *run) {
  unsigned char rgb[256][3], written[256];
  layers_recolour_entries(run->anim.bam, run->anim.choice.layers, run->pal32, rgb, written);
  std::string name = run->out + "/" + export_leaf_name(run->anim_path);
  std::vector<unsigned char> room;
  const unsigned char *bytes;
  size_t size;
  if (render_bam_encode(run->anim.buf, run->anim.size, rgb, written, name.c_str(), &room, &bytes,
                        &size) != 0 ||
      export_write_file(name.c_str(), run->anim_path, bytes, size) != 0)
    return RENDER_FAILED;
  one_more_image(run);
  return RENDER_OK;
}

static int check_choice(const RUN_S *run) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  const RENDER_OPTS_S *o = run->opts;
  if (o->dir >= a->dir_count) {
    kav_msg("no direction %d (the animation has %d)\n", o->dir, a->dir_count);
    return RENDER_FAILED;
  }
  if (o->frame >= 0) {
    int found = 0;
    for (int d = 0; d < a->dir_count; d++)
      if ((o->dir < 0 || o->dir == d) && o->frame < a->dirs[d].frame_count) found = 1;
    if (!found) {
      kav_msg("no frame %d there\n", o->frame);
      return RENDER_FAILED;
    }
  }
  return RENDER_OK;
}

/* Non-zero when a chosen direction has frames: a GIF has something to show. */
static int frames_chosen(const RUN_S *run) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  for (int d = 0; d < a->dir_count; d++)
    if ((run->opts->dir < 0 || run->opts->dir == d) && a->dirs[d].frame_count > 0) return 1;
  return 0;
}

static int render(RUN_S *run) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  int status = check_choice(run);
  if (status == RENDER_OK && run->opts->format != RENDER_BAM) status = check_pixels(run);
  if (status != RENDER_OK) return status;
  if (render_make_dirs(run->out) != 0) {
    kav_msg("can't write into %s : %s\n", run->out.c_str(), strerror(errno));
    return RENDER_FAILED;
  }
  if (run->opts->format == RENDER_BAM) return render_bam_file(run);
  std::string leaf = export_leaf_name(export_stem(run->anim_path).c_str());
  run->base = run->out + "/" + leaf;
  run->page_base = run->sub + leaf;
  int animated = run->opts->format == RENDER_GIF || run->opts->format == RENDER_WEBP;
  if (animated && !frames_chosen(run)) return render_animations(run, 0);
  if (a->w <= 0 || a->h <= 0) return fail("nothing to draw: the animation's box is empty", NULL);
  BITMAP *canvas = render_bitmap(8, a->w, a->h);
  if (!canvas) return fail("the animation's box is too big for a picture", NULL);
  int bg, line;
  export_indexes(run->anim.bam, &bg, &line);
  recolour(run);
  if (animated) status = render_animations(run, bg);
  else if (run->opts->swatches) status = render_swatches(run, canvas, bg);
  else if (run->opts->sheet) status = render_sheet(run, canvas, bg);
  else status = render_frames(run, canvas, bg, line);
  destroy_bitmap(canvas);
  return status;
}

/* The file's directions, and its layers in the colours they are given. */
static void note_facts(RUN_S *run, int layers_known) {
  if (!run->opts->gallery) return;
  if (layers_known) recolour(run);
  render_card_facts(run->anim.bam, layers_known ? run->anim.choice.layers : NULL, run->pal32,
                    run->cmap_idx, &run->card);
}

/* RENDER_OK when `path` names something to read, else RENDER_FAILED after
   the line that says why: it is not there, or a folder with no animation. */
static int check_input(const char *path) {
  OS_FILE_ID_S id;
  if (os_file_id(path, 1, &id) != 0) {
    kav_msg("can't read %s : %s\n", path, strerror(errno));
    return RENDER_FAILED;
  }
  if (id.kind != OS_FOLDER) return RENDER_OK;
  kav_msg("no animation in this folder\n");
  return RENDER_FAILED;
}

int render_file(const RENDER_OPTS_S *opts, int file, const RENDER_TO_S *to,
                RENDER_RESULT_S *result) {
  RUN_S *run = new RUN_S();
  const char *path = opts->files[(size_t)file].c_str();
  const std::string &sub = opts->subs[(size_t)file];
  run->opts = opts;
  run->anim_path = path;
  run->out = sub.empty() ? opts->out : opts->out + "/" + sub;
  run->sub = sub;
  run->to = to;
  int flags = opts->use_user_file && !opts->info ? OPENED_USER_FILE : 0;
  if (opts->format == RENDER_BAM && !opts->info) flags |= OPENED_KEEP_FILE;  /* written back */
  int status = check_input(path);
  if (status == RENDER_OK && opened_load(path, flags, &run->anim) != 0) status = RENDER_FAILED;
  if (status == RENDER_OK && opts->info) {
    if (render_info(to->report, path, run->anim.bam, run->anim.size, run->anim.choice.layers,
                    opts->json) != 0)
      status = RENDER_FAILED;
  } else if (status == RENDER_OK) {
    status = choose_layers(run);
    note_facts(run, status == RENDER_OK);
    if (status == RENDER_OK) status = render(run);
  }
  run->result.status = status;
  run->result.finished = 1;
  tell(run);
  if (result) *result = run->result;
  release(run);
  delete run;
  return status;
}

int render_make_dirs(const std::string &dir) { return os_make_folders(dir); }
