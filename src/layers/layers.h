/*
** layers.h -- the five colour layers: palette classification, the layer
** table and usage scan, the gradient library and the live recolouring.
** Nothing here touches the screen or the keyboard; the panels (panels.h)
** draw only into the bitmaps they are given.
*/
#ifndef KAV_LAYERS_H
#define KAV_LAYERS_H

#include <stdint.h>
#include <string>
#include <allegro.h>
#include "bam/bam.h"

enum { LAYER_COUNT = 6 };  /* record 0 is a placeholder, 1 to 5 the layers */
enum { GRADIENT_ROWS_MAX = 32768 };  /* rows a 16-bit `row` can reach */
enum { GRADIENT_FILE_MAX = 64 << 20 };  /* bytes of either library file read at most */

struct LAYER_S {
  const char *name;  /* twelve-character label */
  int used;          /* -1 when some frame pixel carries this layer's tag */
  int active;        /* non-zero: ramps take the gradient row */
  int key;           /* Allegro key code that toggles `active` */
  int x, y;          /* label position */
  int16_t row;       /* gradient row, 0 at the top of the library */
};

/* What the user chooses and the user file keeps: the layers' switches and
   rows, where the view stands, and whether the pivot cross shows. */
struct CHOICE_S {
  LAYER_S layers[LAYER_COUNT];
  int dir, frame;   /* current direction and frame */
  int show_pivot;   /* pivot cross shown when non-zero */
};

/* The table as it stands before any scan or user file. */
void init_layer_table(LAYER_S *layers);

/* Start values: that table, direction 0, frame 0, cross shown. */
void init_choice(CHOICE_S *c);

/* Layers' rows outside a library of `rows` rows (0 .. rows-1) go to 0. */
void layers_fit_rows(LAYER_S *layers, int rows);

/* Tag entries 1..255 of bam_pal with their colour family (0 = none). */
void classify_palette(BAM_ANIMATION_S *bam);

/* Tag of one colour, as classify_palette gives it to entries 1..255. */
int classify_colour(int r, int g, int b);

/* Mark used and active the layers whose tags occur in the frames' pixels. */
void scan_layer_usage(const BAM_ANIMATION_S *bam, LAYER_S *layers);

/* Layer bits (1 << tag) of the tags that occur in the frames' pixels, as
   scan_layer_usage marks them; `wide` non-zero lets it test 32 pixels at a
   time where the processor can. */
unsigned layers_usage_bits(const BAM_ANIMATION_S *bam, int wide);

/* Load the gradient bitmap and its row numbers, bring layers' rows into range
   (layers_fit_rows). Either file is read only when it is a regular file of
   at most GRADIENT_FILE_MAX bytes, without blocking.
   0, or -1 after its message, "can't load NAME" (with " : REASON" for a
   file that is there but no regular file, too big, or not read whole);
   nothing allocated is lost: *pal32 is set as soon as it is loaded,
   *cmap_idx only on success. */
int load_gradient_library(const char *bmp_name, const char *idx_name,
                          BITMAP **pal32, int **cmap_idx, LAYER_S *layers);

/* load_gradient_library of pal32.bmp and pal32idx.txt in folder `dir`. */
int layers_load_gradient_folder(const std::string &dir, BITMAP **pal32, int **cmap_idx,
                                LAYER_S *layers);

/* The gradient library's folder: `given` when not null or empty; else
   $KAV_GRADIENTS when set (nothing else is tried then); else the first of
   data/ in the working directory, <program>/../share/kav_colors, the source
   tree's data/ and the installed data folder that holds a pal32.bmp; else
   "data". *tried (may be null) gets the places looked at, ", " between. */
std::string layers_gradient_dir(const char *given, std::string *tried);

enum { LAYERS_PICTURE_BMP, LAYERS_PICTURE_PCX };

/* A BMP or PCX picture (kind) decoded by Allegro from `size` bytes at
   `data`, as load_bitmap would decode the file; pal (may be null) gets
   its palette. Null when Allegro refuses it. */
BITMAP *layers_decode_picture(const unsigned char *data, long size, int kind, RGB *pal);

/* 8-bit components of shade x of gradient row `row`, in pal32's own depth. */
void gradient_shade(BITMAP *pal32, int x, int row, int *r, int *g, int *b);

/* The 8-bit colours the active layers' ramps give: written[i] is 1 for
   every entry a ramp writes, rgb[i] its gradient shade; 0 elsewhere, where
   rgb[i] is left as it was. */
void layers_recolour_entries(const BAM_ANIMATION_S *bam, const LAYER_S *layers, BITMAP *pal32,
                             unsigned char rgb[256][3], unsigned char written[256]);

/* Rebuild pal from pal_backup, then write the active layers' ramps. */
void recolour_palette(BAM_ANIMATION_S *bam, const LAYER_S *layers,
                      const RGB *pal_backup, BITMAP *pal32);

#endif
