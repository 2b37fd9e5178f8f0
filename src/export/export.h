/*
** export.h -- what the programs leave behind: the per-animation user file,
** every frame as PCX, the snapshots taken on quitting, and the one way
** every output is written. Output names are built from the animation path
** as given; every output is made whole in memory and written whole
** (export_write_file), and none ever replaces the animation file itself.
*/
#ifndef KAV_EXPORT_H
#define KAV_EXPORT_H

#include <string>
#include <vector>
#include <allegro.h>
#include "bam/bam.h"
#include "layers/layers.h"

/* Base name (the path less a final ".bam" or ".bamc" in any case, else
   the whole path) + suffix. */
std::string make_out_name(const char *anim_path, const char *suffix);

/* The path less its last four characters, whatever they are, + suffix:
   the name user files of earlier releases were written under. */
std::string export_old_out_name(const char *anim_path, const char *suffix);

/* Export stem: the path less a final ".xxx", else the whole path. */
std::string export_stem(const char *anim_path);

/* What follows the stem in the names of direction `dir`'s images: "_dDDD". */
std::string export_dir_suffix(int dir);

/* What follows the stem in the name of frame `frame` of direction `dir`:
   "_dDDD_fFFF". */
std::string export_frame_suffix(int dir, int frame);

/* What follows the stem in the pivot image's name. */
#define EXPORT_PIVOT_SUFFIX "_pivot"

/* Name of frame `frame` of direction `dir` in the export: stem, suffix, ".pcx". */
std::string export_frame_name(const char *anim_path, int dir, int frame);

/* The frame after (*dir, *frame) in the export's order, direction by
   direction; start from (0, -1). 0 when there is one, -1 after the last. */
int export_next_frame(const BAM_ANIMATION_S *bam, int *dir, int *frame);

/* Write `size` bytes as the file out_name, whole or not at all, through
   os_write_file (which says how), refusing to replace the animation file
   (the same path, or lstat of the name the same file as lstat or stat of
   anim_path, which may be null) and anything that is neither a regular
   file nor a link, which is replaced, never followed. 0, or -1 after
   "can't write NAME : REASON" or the refusal line, with nothing left and
   out_name untouched. */
int export_write_file(const char *out_name, const char *anim_path, const void *data,
                      size_t size);

/* The bytes save_pcx would write for bmp with pal (null: the current one). 0 / -1. */
int export_encode_pcx(BITMAP *bmp, const RGB *pal, std::vector<unsigned char> *out);

/* export_encode_pcx, then export_write_file. 0 / -1 after its line. */
int export_save_pcx(const char *out_name, const char *anim_path, BITMAP *bmp, const RGB *pal);

/* Layers' active and row, dir, frame and show_pivot from the user file,
   read only when it is a regular file (anything else: a line, defaults);
   when there is none under its name, from the one under
   export_old_out_name, if that is another name. */
void read_user_file(const char *anim_path, CHOICE_S *c, const BAM_ANIMATION_S *bam);

/* The 42-byte user file from the current choice, through export_write_file.
   0 / -1 after its line. */
int write_user_file(const char *anim_path, const CHOICE_S *c);

/* Non-zero when the user files of choices a and b would differ. */
int export_user_choice_differs(const CHOICE_S *a, const CHOICE_S *b);

/* Background and line indexes of the export canvas: the last pure-green
   entry (else 0) and the last black one (else 1); 0 and 1 when they are
   the same. */
void export_indexes(const BAM_ANIMATION_S *bam, int *background, int *line);

/* Frame (dir, frame) on an 8-bit canvas of the animation's box, pivot on its
   point; -1 (canvas untouched) when the frame has no picture. */
int export_frame_canvas(const BAM_ANIMATION_S *bam, int dir, int frame, BITMAP *canvas,
                        int background);

/* The pivot image: the two lines through the pivot on the background. */
void export_pivot_canvas(const BAM_ANIMATION_S *bam, BITMAP *canvas, int background, int line);

/* Pixels one animation's images may come to (canvas pixels times images)
   unless kav_render's --max-pixels says otherwise: S and kav_render alike. */
enum { EXPORT_MAX_PIXELS = 1 << 28 };

struct EXPORT_COUNT_S {  /* what an export came to */
  int written;           /* images written */
  int tried;             /* images it set out to write */
  int no_canvas;         /* non-zero when no canvas of the box could be made */
};

/* Every frame of every direction and the pivot image, as 8-bit PCX; *count
   (may be null) gets what it came to. The first image not written ends it
   with "kav_pcx_save() : %i of %i images written": 0, or -1 after its
   lines. A box of no width or height, or images over EXPORT_MAX_PIXELS
   in all, write nothing, after one line; so does a canvas that cannot be
   made, which count->no_canvas tells. */
int kav_pcx_save(const char *anim_path, const BAM_ANIMATION_S *bam, EXPORT_COUNT_S *count);

/* Screenshot, current frame and user file, in that order, each tried
   whatever became of the one before. 0, or -1 when any was not written. */
int save_exit_snapshots(const char *anim_path, const CHOICE_S *c, BITMAP *buffer,
                        const BAM_ANIMATION_S *bam);

#endif
