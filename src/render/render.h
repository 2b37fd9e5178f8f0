/*
** render.h -- kav_render: the viewer's recolouring without a screen. Frames,
** sheets and swatch grids written as PNG or PCX, and a report of what an
** animation holds.
*/
#ifndef KAV_RENDER_H
#define KAV_RENDER_H

#include <string>
#include <allegro.h>
#include "bam/bam.h"
#include "layers/layers.h"

enum { RENDER_OK = 0, RENDER_FAILED = 1, RENDER_USAGE = 2 };
enum { RENDER_PNG = 0, RENDER_PCX = 1 };

struct RENDER_OPTS_S {
  const char *anim_path;
  int layer_row[LAYER_COUNT];  /* -1: not given; else the row asked for */
  int layer_off[LAYER_COUNT];  /* non-zero: switched off */
  int use_user_file;
  std::string gradients;       /* folder of pal32.bmp and pal32idx.txt; "" = find it */
  int dir, frame;              /* -1: all */
  int format, scale;
  std::string out;             /* output folder */
  int sheet;
  int swatches;                /* layer 1..5, 0 = none */
  int info, json;
};

/* Parse the command line. RENDER_OK, or RENDER_USAGE after a line on
   standard error; *help set when --help was asked (usage already printed). */
int render_parse_options(int argc, char **argv, RENDER_OPTS_S *opts, int *help);

/* The usage text, for --help and for bad usage. */
void render_usage(FILE *out);

/* The gradient library's folder: the one given, data/ of the working
   directory, or the installed one. */
std::string render_gradient_dir(const RENDER_OPTS_S *opts);

/* The indexes an image shows as transparent: every palette entry of exactly
   (0, 255, 0), which covers both the frames' clear colour and the canvas
   background, else index 0. clear[i] is set to 1 for those, 0 for the rest. */
void render_clear_indexes(const BAM_PAL_ENTRY_S *bam_pal, unsigned char clear[256]);

/* Write an 8-bit image with its palette (clear: the indexes shown as
   transparent in PNG, or null), or a true-colour one (pal null), made in
   memory and written through write_output_file (anim_path: the file it
   may never replace, or null). 0 / -1 after "can't write NAME : REASON". */
int render_write_image(const std::string &name, const char *anim_path, BITMAP *bmp,
                       const RGB *pal, const unsigned char *clear, int format);

/* A bitmap of any asked size, or null where Allegro could not make it. */
BITMAP *render_bitmap(int depth, int64_t w, int64_t h);

/* A copy k times larger, or bmp itself when k is 1 (then nothing to free). */
BITMAP *render_scaled(BITMAP *bmp, int k);

/* Progress on standard error for long runs, in place on a terminal. */
void render_progress(int done, int total);

/* What the file holds, as text or JSON, on standard output. */
void render_info(const BAM_ANIMATION_S *bam, int32_t file_size, const LAYER_S *layers, int json);

#endif
