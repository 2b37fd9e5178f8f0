/*
** run.cpp -- kav_render's work on one animation: load it, choose its
** layers as the viewer would, check what is asked, and hand it to the
** writer of the output asked for.
*/
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include "export/export.h"
#include "msg/msg.h"
#include "os/os.h"
#include "render/render_steps.h"

int render_fail(const char *what, const char *arg) {
  kav_msg("%s%s\n", what, arg ? arg : "");
  return RENDER_FAILED;
}

static void release(RENDER_RUN_S *run) {
  opened_free(&run->anim);
  free(run->cmap_idx);
  if (run->pal32) destroy_bitmap(run->pal32);
}

/* The result as it stands, to the parent's pipe when there is one; the
   last one followed by the card with --gallery. */
static void tell(RENDER_RUN_S *run) {
  int card = run->result.finished && run->opts->gallery;
  render_tell(run->to->result_fd, &run->result, card ? &run->card : NULL);
}

/* Where a child counts the images of its file, when its parent reads them there. */
static int64_t *count_cell = NULL;
static int count_file = 0;

void render_count_images_in(int64_t *cell, int file) {
  count_cell = cell;
  count_file = file;
}

void render_one_more_image(RENDER_RUN_S *run) {
  run->result.images++;
  if (count_cell) render_put_count(count_cell, count_file, run->result.images);
  else tell(run);
}

static int load_library(RENDER_RUN_S *run) {
  std::string tried;
  std::string dir = layers_gradient_dir(run->opts->gradients.c_str(), &tried);
  if (layers_load_gradient_folder(dir, &run->pal32, &run->cmap_idx, run->anim.choice.layers) == 0)
    return RENDER_OK;
  if (tried.empty()) kav_msg("no gradient library in %s (given with --gradients)\n", msg_name(dir).c_str());
  else if (run->opts->gradients_given) kav_msg("no gradient library in %s\n", msg_name(tried).c_str());
  else kav_msg("no gradient library in %s; name its folder with --gradients\n", msg_name(tried).c_str());
  return RENDER_FAILED;
}

std::string render_spoken_words(const std::vector<std::string> &words) {
  std::string list;
  for (size_t i = 0; i < words.size(); i++) {
    list += i == 0 ? "" : i + 1 == words.size() ? " and " : ", ";
    list += words[i];
  }
  return list;
}

std::string render_spoken_list(const std::vector<int> &numbers) {
  std::vector<std::string> words;
  for (int n : numbers) words.push_back(std::to_string(n));
  return render_spoken_words(words);
}

/* --layer and --off over the user file's or the scan's choice, then the
   library's range. Layers the frames do not use stay off, as the viewer's
   keys leave them, told in one line. */
static int choose_layers(RENDER_RUN_S *run) {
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
    kav_msg("layers %s are not used by the frames; left off\n", render_spoken_list(unused).c_str());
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

void render_recolour(RENDER_RUN_S *run) {
  recolour_palette(run->anim.bam, run->anim.choice.layers, run->anim.pal_backup, run->pal32);
}

/* The images of one canvas-drawn output: an animation per direction, a
   swatch grid, a sheet, or the frames. */
static int render_drawn(RENDER_RUN_S *run, int animated) {
  const BAM_ANIM_S *a = run->anim.bam->anim;
  if (a->w <= 0 || a->h <= 0) return render_fail("nothing to draw: the animation's box is empty", NULL);
  BITMAP *canvas = render_bitmap(8, a->w, a->h);
  if (!canvas) return render_fail("the animation's box is too big for a picture", NULL);
  int bg, line, status;
  export_indexes(run->anim.bam, &bg, &line);
  render_recolour(run);
  if (animated) status = render_write_animations(run, bg);
  else if (run->opts->swatches) status = render_write_swatches(run, canvas, bg);
  else if (run->opts->sheet) status = render_write_sheet(run, canvas, bg);
  else status = render_write_frames(run, canvas, bg, line);
  destroy_bitmap(canvas);
  return status;
}

static int render(RENDER_RUN_S *run) {
  int status = render_check_choice(run->anim.bam->anim, run->opts);
  if (status == RENDER_OK && run->opts->format != RENDER_BAM) status = render_check_pixels(run);
  if (status != RENDER_OK) return status;
  /* --out as given; below it, never through a link */
  std::string link;
  if (os_make_folders_in(run->opts->out, run->sub, &link) != 0) {
    if (errno == ELOOP && !link.empty())
      kav_msg("can't write into %s : %s is a symbolic link\n", msg_name(run->out).c_str(), msg_name(link).c_str());
    else {
      const char *why = strerror(errno);
      kav_msg("can't write into %s : %s\n", msg_name(run->out).c_str(), why);
    }
    return RENDER_FAILED;
  }
  if (run->opts->format == RENDER_BAM) return render_write_bam(run);
  std::string leaf = os_path_leaf(export_stem(run->anim_path).c_str());
  run->base = run->out + "/" + leaf;
  run->page_base = run->sub + leaf;
  int animated = run->opts->format == RENDER_GIF || run->opts->format == RENDER_WEBP;
  /* frames or animations of no frames: only the lines that say so, whatever the box */
  if (!run->opts->sheet && !run->opts->swatches && !render_frames_chosen(run->anim.bam->anim, run->opts))
    return render_write_no_frames(run);
  return render_drawn(run, animated);
}

/* The file's directions, and its layers in the colours they are given. */
static void note_facts(RENDER_RUN_S *run, int layers_known) {
  if (!run->opts->gallery) return;
  if (layers_known) render_recolour(run);
  render_card_facts(run->anim.bam, layers_known ? run->anim.choice.layers : NULL, run->pal32,
                    run->cmap_idx, &run->card);
}

int render_file(const RENDER_OPTS_S *opts, int file, const RENDER_TO_S *to,
                RENDER_RESULT_S *result) {
  RENDER_RUN_S *run = new RENDER_RUN_S();
  const char *path = opts->files[(size_t)file].c_str();
  const std::string &sub = opts->subs[(size_t)file];
  run->opts = opts;
  run->anim_path = path;
  run->out = sub.empty() ? opts->out : opts->out + "/" + sub;
  run->sub = sub;
  run->card.sub = sub;
  run->to = to;
  int flags = opts->use_user_file && !opts->info ? OPENED_USER_FILE : 0;
  if (opts->format == RENDER_BAM && !opts->info) flags |= OPENED_KEEP_FILE;  /* written back */
  int status = render_check_input(path);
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
