/*
** run.cpp -- kav_render's work on one animation: load it, colour its
** layers as the viewer would, and write what was asked for.
*/
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <algorithm>
#include "export/export.h"
#include "msg/msg.h"
#include "render/render.h"

struct RUN_S {               /* what one run works on */
  RENDER_OPTS_S opts;
  unsigned char *buf;
  int32_t size;
  BAM_ANIMATION_S *bam;
  CHOICE_S choice;           /* the layers, as the viewer keeps them */
  PALETTE pal_backup;        /* the animation's own colours */
  BITMAP *pal32;
  int *cmap_idx;             /* number of each gradient row */
  std::string base;          /* output folder + the animation's export stem */
  std::string leaf;          /* the stem without its folders: names relative to the folder */
  volatile int *images;      /* images written so far */
  RENDER_CARD_S *card;       /* what the gallery shows of the file, or null */
};

enum { NO_PREVIEW = -2 };

static int fail(const char *what, const char *arg) {
  kav_msg("%s%s\n", what, arg ? arg : "");
  return RENDER_FAILED;
}

static void release(RUN_S *run) {
  free_bam(run->bam);
  free(run->buf);
  free(run->cmap_idx);
  if (run->pal32) destroy_bitmap(run->pal32);
}

static int load(RUN_S *run) {
  run->buf = read_file_in_mem(run->opts.anim_path, &run->size);
  if (run->buf) run->bam = decode_bam(run->buf, run->size);
  if (!run->buf) return fail("can't read ", run->opts.anim_path);
  if (!run->bam) return fail("can't decode ", run->opts.anim_path);
  init_choice(&run->choice);
  memcpy(run->pal_backup, run->bam->pal, sizeof(PALETTE));
  classify_palette(run->bam);
  scan_layer_usage(run->bam, run->choice.layers);
  return RENDER_OK;
}

static int load_library(RUN_S *run) {
  std::string tried;
  std::string dir = find_gradient_dir(run->opts.gradients.c_str(), &tried);
  int r = load_gradient_library((dir + "/pal32.bmp").c_str(), (dir + "/pal32idx.txt").c_str(),
                                &run->pal32, &run->cmap_idx, run->choice.layers);
  if (r == 0) return RENDER_OK;
  if (tried.empty()) kav_msg("no gradient library in %s (given with --gradients)\n", dir.c_str());
  else kav_msg("no gradient library in %s; name its folder with --gradients\n", tried.c_str());
  return RENDER_FAILED;
}

/* The user file, then --layer and --off, then the library's range. Layers
   the frames do not use stay off, as the viewer's keys leave them. */
static int choose_layers(RUN_S *run) {
  RENDER_OPTS_S *o = &run->opts;
  LAYER_S *layers = run->choice.layers;
  if (o->use_user_file) read_user_file(o->anim_path, &run->choice, run->bam);
  for (int k = 1; k < LAYER_COUNT; k++) {
    if (o->layer_row[k] >= 0 && layers[k].used != -1) {
      kav_msg("layer %d is not used by the frames; left off\n", k);
    } else if (o->layer_row[k] >= 0) {
      layers[k].active = -1;
      layers[k].row = (int16_t)o->layer_row[k];
    }
    if (o->layer_off[k]) layers[k].active = 0;
  }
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
  recolour_palette(run->bam, run->choice.layers, run->pal_backup, run->pal32);
}

static int scale_of(const RUN_S *run) { return run->opts.scale > 0 ? run->opts.scale : 1; }

/* The image `name` (relative to the output folder) stands for direction
   dir on the gallery page, unless one does already. */
static void add_preview(RUN_S *run, int dir, const std::string &name) {
  if (!run->card || dir == NO_PREVIEW) return;
  for (const RENDER_PREVIEW_S &p : run->card->previews)
    if (p.dir == dir) return;
  run->card->previews.push_back({dir, name, run->opts.format != RENDER_PCX});
}

/* An 8-bit image in the animation's colours (the shadow as asked), or a
   true-colour one (indexed 0); a preview of direction dir. */
static int write_out(RUN_S *run, const std::string &suffix, BITMAP *bmp, int indexed,
                     int dir) {
  BITMAP *out = render_scaled(bmp, scale_of(run));
  if (!out) return fail("out of memory for ", suffix.c_str());
  RGB pal[256];
  unsigned char alpha[256];
  render_image_palette(run->bam, run->opts.shadow, pal, alpha);
  std::string name = suffix + render_format_ext(run->opts.format);
  int r = render_write_image(run->base + name, run->opts.anim_path, out, indexed ? pal : NULL,
                             indexed ? alpha : NULL, run->opts.format);
  if (out != bmp) destroy_bitmap(out);
  if (r != 0) return RENDER_FAILED;
  (*run->images)++;
  add_preview(run, dir, run->leaf + name);
  return RENDER_OK;
}

static int in_range(const RUN_S *run, int d, int f) {
  return (run->opts.dir < 0 || run->opts.dir == d) && (run->opts.frame < 0 || run->opts.frame == f);
}

/* Each chosen frame on the animation's box, as S in the viewer writes it;
   the pivot image too when every frame is written. */
static int render_frames(RUN_S *run, BITMAP *canvas, int bg, int line) {
  int total = 0, done = 0, status = RENDER_OK;
  for (int d = 0, f = -1; export_next_frame(run->bam, &d, &f) == 0;) total += in_range(run, d, f);
  for (int d = 0, f = -1; export_next_frame(run->bam, &d, &f) == 0;) {
    if (!in_range(run, d, f)) continue;
    render_progress(++done, total);
    if (export_frame_canvas(run->bam, d, f, canvas, bg) != 0) continue;
    if (write_out(run, export_frame_suffix(d, f), canvas, 1, d) != RENDER_OK)
      status = RENDER_FAILED;
  }
  if (run->opts.dir < 0 && run->opts.frame < 0) {
    export_pivot_canvas(run->bam, canvas, bg, line);
    if (write_out(run, "_pivot", canvas, 1, NO_PREVIEW) != RENDER_OK) status = RENDER_FAILED;
  }
  return status;
}

/* Frames side by side, one row per direction. */
static int render_sheet(RUN_S *run, BITMAP *canvas, int bg) {
  const BAM_ANIM_S *a = run->bam->anim;
  int first = run->opts.dir >= 0 ? run->opts.dir : 0;
  int last = run->opts.dir >= 0 ? run->opts.dir : a->dir_count - 1;
  int cols = 1;
  for (int d = first; d <= last; d++) if (a->dirs[d].frame_count > cols) cols = a->dirs[d].frame_count;
  BITMAP *sheet = render_bitmap(8, (int64_t)cols * a->w, (int64_t)(last - first + 1) * a->h);
  if (!sheet) return fail("out of memory for the sheet", NULL);
  clear_to_color(sheet, bg);
  for (int d = first; d <= last; d++)
    for (int f = 0; f < a->dirs[d].frame_count; f++)
      if (export_frame_canvas(run->bam, d, f, canvas, bg) == 0)
        blit(canvas, sheet, 0, 0, f * a->w, (d - first) * a->h, a->w, a->h);
  char suffix[32];
  if (run->opts.dir >= 0) snprintf(suffix, sizeof suffix, "_d%03i_sheet", run->opts.dir);
  else snprintf(suffix, sizeof suffix, "_sheet");
  int r = write_out(run, suffix, sheet, 1, run->opts.dir >= 0 ? run->opts.dir : -1);
  destroy_bitmap(sheet);
  return r;
}

enum { SWATCH_COLUMNS = 10, LABEL_H = 12, GAP = 2 };

/* The frame in every gradient row for one layer, a labelled cell each. */
static int render_swatches(RUN_S *run, BITMAP *canvas, int bg) {
  const BAM_ANIM_S *a = run->bam->anim;
  int layer = run->opts.swatches;
  int d = run->opts.dir >= 0 ? run->opts.dir : 0, f = run->opts.frame >= 0 ? run->opts.frame : 0;
  if (export_frame_canvas(run->bam, d, f, canvas, bg) != 0)
    return fail("no picture to show in direction 0 frame 0 (choose one with --dir and --frame)", NULL);
  int rows = run->pal32->h, k = scale_of(run);
  int cell_w = a->w * k > 40 ? a->w * k : 40, cell_h = a->h * k + LABEL_H;
  int cols = rows < SWATCH_COLUMNS ? rows : SWATCH_COLUMNS;
  BITMAP *grid = render_bitmap(32, (int64_t)cols * (cell_w + GAP) + GAP,
                               (int64_t)((rows + cols - 1) / cols) * (cell_h + GAP) + GAP);
  BITMAP *cell = render_bitmap(32, a->w, a->h);
  if (!grid || !cell) {
    if (grid) destroy_bitmap(grid);
    if (cell) destroy_bitmap(cell);
    return fail("out of memory for the swatches", NULL);
  }
  clear_to_color(grid, makecol_depth(32, 24, 24, 24));
  int backdrop = makecol_depth(32, 56, 56, 56);
  LAYER_S *l = &run->choice.layers[layer];
  for (int r = 0; r < rows; r++) {
    render_progress(r + 1, rows);
    l->active = -1;
    l->row = (int16_t)r;
    recolour(run);
    for (int y = 0; y < a->h; y++)
      for (int x = 0; x < a->w; x++) {
        int i = canvas->line[y][x];
        putpixel(cell, x, y, i == bg ? backdrop : makecol_depth(32, _rgb_scale_6[run->bam->pal[i].r],
                 _rgb_scale_6[run->bam->pal[i].g], _rgb_scale_6[run->bam->pal[i].b]));
      }
    int x0 = GAP + (r % cols) * (cell_w + GAP), y0 = GAP + (r / cols) * (cell_h + GAP);
    rectfill(grid, x0, y0, x0 + cell_w - 1, y0 + cell_h - 1, backdrop);
    stretch_blit(cell, grid, 0, 0, a->w, a->h, x0 + (cell_w - a->w * k) / 2, y0, a->w * k, a->h * k);
    textprintf_centre_ex(grid, font, x0 + cell_w / 2, y0 + a->h * k + 2,
                         makecol_depth(32, 255, 255, 255), -1, "%d", run->cmap_idx[r]);
  }
  char suffix[32];
  snprintf(suffix, sizeof suffix, "_swatches_layer%d", layer);
  RENDER_OPTS_S saved = run->opts;
  run->opts.scale = 1;  /* the cells are enlarged already */
  int status = write_out(run, suffix, grid, 0, -1);
  run->opts = saved;
  destroy_bitmap(cell);
  destroy_bitmap(grid);
  return status;
}

/* One line for the chosen directions without frames: "direction 2 has
   ...", "directions 3, 5 and 7 have ...". */
static void say_empty(const std::vector<int> &empty, const char *word) {
  if (empty.empty()) return;
  std::string list;
  for (size_t i = 0; i < empty.size(); i++) {
    list += i == 0 ? "" : i + 1 == empty.size() ? " and " : ", ";
    list += std::to_string(empty[i]);
  }
  if (empty.size() == 1) kav_msg("direction %s has no frames; no %s written for it\n", list.c_str(), word);
  else kav_msg("directions %s have no frames; no %s written for them\n", list.c_str(), word);
}

/* One animated GIF or WebP per chosen direction; an empty direction writes none. */
static int render_animations(RUN_S *run, int bg) {
  const BAM_ANIM_S *a = run->bam->anim;
  const char *word = render_format_word(run->opts.format);
  unsigned char clear[256], alpha[256];
  RGB pal[256];
  render_clear_indexes(run->bam->bam_pal, clear);
  render_image_palette(run->bam, run->opts.shadow, pal, alpha);
  int fps = run->opts.fps > 0 ? run->opts.fps : RENDER_FPS, status = RENDER_OK;
  if (a->dir_count == 0) kav_msg("the animation has no directions; no %s written\n", word);
  std::vector<int> empty;
  for (int d = 0; d < a->dir_count; d++) {
    if (run->opts.dir >= 0 && run->opts.dir != d) continue;
    if (a->dirs[d].frame_count <= 0) {
      empty.push_back(d);
      continue;
    }
    render_progress(d + 1, a->dir_count);
    char suffix[32];
    snprintf(suffix, sizeof suffix, "_d%03i%s", d, render_format_ext(run->opts.format));
    std::string name = run->base + suffix;
    std::vector<unsigned char> bytes;
    int r = run->opts.format == RENDER_GIF
                ? render_gif_encode(run->bam, d, clear, bg, scale_of(run), fps, name.c_str(), &bytes)
                : render_webp_encode(run->bam, d, pal, alpha, bg, scale_of(run), fps, name.c_str(),
                                     &bytes);
    if (r != 0 ||
        write_output_file(name.c_str(), run->opts.anim_path, bytes.data(), bytes.size()) != 0) {
      status = RENDER_FAILED;
      continue;
    }
    (*run->images)++;
    add_preview(run, d, run->leaf + suffix);
  }
  say_empty(empty, word);
  return status;
}

/* The animation itself under its own name in --out, its ramps recoloured. */
static int render_bam_file(RUN_S *run) {
  unsigned char rgb[256][3], written[256];
  recolour_entries(run->bam, run->choice.layers, run->pal32, rgb, written);
  std::string path = run->opts.anim_path;
  size_t slash = path.rfind('/');
  std::string name = run->opts.out + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
  std::vector<unsigned char> bytes;
  if (render_bam_encode(run->buf, run->size, rgb, written, name.c_str(), &bytes) != 0 ||
      write_output_file(name.c_str(), run->opts.anim_path, bytes.data(), bytes.size()) != 0)
    return RENDER_FAILED;
  (*run->images)++;
  return RENDER_OK;
}

static int check_choice(const RUN_S *run) {
  const BAM_ANIM_S *a = run->bam->anim;
  const RENDER_OPTS_S *o = &run->opts;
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
  const BAM_ANIM_S *a = run->bam->anim;
  for (int d = 0; d < a->dir_count; d++)
    if ((run->opts.dir < 0 || run->opts.dir == d) && a->dirs[d].frame_count > 0) return 1;
  return 0;
}

static int render(RUN_S *run) {
  const BAM_ANIM_S *a = run->bam->anim;
  int status = check_choice(run);
  if (status != RENDER_OK) return status;
  if (render_make_dirs(run->opts.out) != 0) {
    kav_msg("can't write into %s : %s\n", run->opts.out.c_str(), strerror(errno));
    return RENDER_FAILED;
  }
  if (run->opts.format == RENDER_BAM) return render_bam_file(run);
  std::string stem = export_stem(run->opts.anim_path);
  size_t slash = stem.rfind('/');
  run->leaf = slash == std::string::npos ? stem : stem.substr(slash + 1);
  run->base = run->opts.out + "/" + run->leaf;
  int animated = run->opts.format == RENDER_GIF || run->opts.format == RENDER_WEBP;
  if (animated && !frames_chosen(run)) return render_animations(run, 0);
  if (a->w <= 0 || a->h <= 0) return fail("nothing to draw: the animation's box is empty", NULL);
  BITMAP *canvas = render_bitmap(8, a->w, a->h);
  if (!canvas) return fail("the animation's box is too big for a picture", NULL);
  int bg, line;
  export_indexes(run->bam, &bg, &line);
  recolour(run);
  if (animated) status = render_animations(run, bg);
  else if (run->opts.swatches) status = render_swatches(run, canvas, bg);
  else if (run->opts.sheet) status = render_sheet(run, canvas, bg);
  else status = render_frames(run, canvas, bg, line);
  destroy_bitmap(canvas);
  return status;
}

/* The file's directions, and its layers in the colours they are given. */
static void note_facts(RUN_S *run, int layers_known) {
  RENDER_CARD_S *card = run->card;
  if (!card) return;
  const BAM_ANIM_S *a = run->bam->anim;
  card->loaded = 1;
  card->frames.clear();
  for (int d = 0; d < a->dir_count; d++) card->frames.push_back(a->dirs[d].frame_count);
  if (!layers_known) return;
  recolour(run);
  const LAYER_S *layers = run->choice.layers;
  for (int k = 1; k < LAYER_COUNT; k++) {
    if (layers[k].used != -1) continue;
    RENDER_CARD_LAYER_S l;
    l.name = render_layer_name(&layers[k]);
    l.active = layers[k].active;
    l.row = layers[k].row;
    l.number = l.row >= 0 && l.row < run->pal32->h ? run->cmap_idx[l.row] : 0;
    for (int i = 0; i < 256; i++) {
      if (run->bam->bam_pal[i].tag != k) continue;
      const RGB &c = run->bam->pal[i];
      uint32_t rgb = (uint32_t)_rgb_scale_6[c.r & 63] << 16 | (uint32_t)_rgb_scale_6[c.g & 63] << 8 |
                     _rgb_scale_6[c.b & 63];
      if (std::find(l.colours.begin(), l.colours.end(), rgb) == l.colours.end())
        l.colours.push_back(rgb);
    }
    card->layers.push_back(l);
  }
}

int render_file(const RENDER_OPTS_S *opts, const char *path, volatile int *images,
                RENDER_CARD_S *card) {
  RUN_S *run = new RUN_S();
  run->opts = *opts;
  run->opts.anim_path = path;
  run->images = images;
  run->card = card;
  int status = load(run);
  if (status == RENDER_OK && run->opts.info) {
    render_info(run->opts.report, path, run->bam, run->size, run->choice.layers, run->opts.json);
  } else if (status == RENDER_OK) {
    status = choose_layers(run);
    note_facts(run, status == RENDER_OK);
    if (status == RENDER_OK) status = render(run);
  }
  release(run);
  delete run;
  return status;
}

int render_make_dirs(const std::string &dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return 0;
    errno = ENOTDIR;
    return -1;
  }
  size_t slash = dir.find_last_not_of('/');
  slash = slash == std::string::npos ? std::string::npos : dir.rfind('/', slash);
  if (slash != std::string::npos && slash > 0 && render_make_dirs(dir.substr(0, slash)) != 0)
    return -1;
  /* another process may have made it meanwhile */
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : (errno = ENOTDIR, -1);
}
