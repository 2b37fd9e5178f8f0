/*
** export.h -- what the viewer leaves behind: the per-animation user file,
** every frame as PCX, and the snapshots taken on quitting.
** Output names are built from the animation path as given; no output ever
** replaces the animation file itself.
*/
#ifndef KAV_EXPORT_H
#define KAV_EXPORT_H

#include <string>
#include <vector>
#include <allegro.h>
#include "bam/bam.h"
#include "layers/layers.h"

/* Base name (the path less its last four characters) + suffix. */
std::string make_out_name(const char *anim_path, const char *suffix);

/* Export stem: the path less a final ".xxx", else the whole path. */
std::string export_stem(const char *anim_path);

/* What follows the stem in the name of frame `frame` of direction `dir`:
   "_dDDD_fFFF", the one place that format is written. */
std::string export_frame_suffix(int dir, int frame);

/* Name of frame `frame` of direction `dir` in the export: stem, suffix, ".pcx". */
std::string export_frame_name(const char *anim_path, int dir, int frame);

/* The frame after (*dir, *frame) in the export's order, direction by
   direction; start from (0, -1). 0 when there is one, -1 after the last. */
int export_next_frame(const BAM_ANIMATION_S *bam, int *dir, int *frame);

/* Non-zero when writing `out_name` would replace the animation file;
   says so in one line. */
int out_name_is_animation(const char *out_name, const char *anim_path);

/* -1 after its one line when `out_name` may not be written: it is the
   animation file (the same path, or lstat of it the same file as lstat or
   stat of the animation), or something other than a missing name, a
   regular file or a symbolic link (which is replaced, never followed). */
int output_name_refused(const char *out_name, const char *anim_path);

/* Write `size` bytes as the file out_name: into "out_name.tmp-XXXXXX" beside
   it, every write and the close checked, mode 0666 less the umask, then
   renamed over out_name. 0, or -1 after "can't write NAME : REASON" (or the
   refusal line) with the temporary file removed and out_name untouched.
   anim_path may be null. */
int write_output_file(const char *out_name, const char *anim_path, const void *data,
                      size_t size);

/* The bytes save_pcx would write for bmp with pal (null: the current one). 0 / -1. */
int encode_pcx(BITMAP *bmp, const RGB *pal, std::vector<unsigned char> *out);

/* encode_pcx, then write_output_file. 0 / -1 after its line. */
int save_pcx_file(const char *out_name, const char *anim_path, BITMAP *bmp, const RGB *pal);

/* Layers' active and row, dir, frame and show_pivot from the user file. */
void read_user_file(const char *anim_path, CHOICE_S *c, const BAM_ANIMATION_S *bam);

/* The 42-byte user file from the current choice. 0 / -1. */
int write_user_file(const char *anim_path, const CHOICE_S *c);

/* Background and line indexes of the export canvas. */
void export_indexes(const BAM_ANIMATION_S *bam, int *background, int *line);

/* save_pcx unless `out_name` is the animation file. 0 / -1. */
int save_pcx_output(const char *out_name, const char *anim_path, BITMAP *bmp,
                    const RGB *pal);

/* kav_pcx_save's work: 0, or -1 after its message when there is no canvas. */
int export_frames(const char *anim_path, const BAM_ANIMATION_S *bam);

/* Frame (dir, frame) on an 8-bit canvas of the animation's box, pivot on its
   point; -1 (canvas untouched) when the frame has no picture. */
int export_frame_canvas(const BAM_ANIMATION_S *bam, int dir, int frame, BITMAP *canvas,
                        int background);

/* The pivot image: the two lines through the pivot on the background. */
void export_pivot_canvas(const BAM_ANIMATION_S *bam, BITMAP *canvas, int background, int line);

/* Every frame of every direction and the pivot image, as 8-bit PCX. */
void kav_pcx_save(const char *anim_path, const BAM_ANIMATION_S *bam);

/* Screenshot, current frame and user file, in that order. */
void save_exit_snapshots(const char *anim_path, const CHOICE_S *c, BITMAP *buffer,
                         const BAM_ANIMATION_S *bam);

#endif
