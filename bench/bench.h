/*
** bench.h -- what the benchmarks share: the generated animations, the
** viewer's drawing state set up without a display, and the figures kept
** for the closing table.
*/
#ifndef KAV_BENCH_H
#define KAV_BENCH_H

#include <stdint.h>
#include <string>
#include <vector>
#include "bam_write.h"
#include "headless_allegro.h"  /* headless_allegro */

enum { BENCH_ENTRIES = 400, BENCH_DIRS = 8, BENCH_SIDE = 256 };

struct BENCH_INPUTS_S {
  BYTES rle, raw;            /* the large animation, run-length and raw */
  BYTES rle_bamc, raw_bamc;  /* their "BAMC" twins */
  int64_t picture_bytes;     /* bytes its decoded pictures hold */
  BYTES corpus;              /* the real creature, or empty */
  int64_t corpus_picture_bytes;
  std::vector<int> corpus_sides;  /* width, height of each picture it makes */
  std::string dir;           /* scratch folder of this run */
};

/* The large animation's kind with `entries` pictures of 64 KiB (a multiple
   of BENCH_DIRS), raw or run-length. */
BYTES bench_animation(int entries, int raw);

/* Made once per process, on first use. */
const BENCH_INPUTS_S *bench_inputs(void);

/* The real creature's path, or "" when the corpus is not there. */
std::string bench_corpus_path(void);

/* The animation of three 8192 x 8192 frames the viewer's figures use. */
BYTES bench_huge_animation(void);

/* The table's row of kav_render's peak memory while it writes the GIF of
   the three 8192 x 8192 frames, against their pictures' bytes (gif_peak.cpp). */
void bench_print_gif_peak_row(void);

/* Keep a figure that is no time (the largest of the runs is kept). */
void bench_keep(const char *name, double value);

/* One row of a figure table: the figure, its value, its floor and the
   floor's value, their ratio (-1: none), the target and the verdict. */
void bench_print_line(const char *figure, const std::string &value, const char *floor,
                      const std::string &floor_value, double ratio, const std::string &target,
                      const char *verdict);

/* The viewer's start-up once the opened animation is in glb and v, on memory
   bitmaps: its choice, the colours, the buffer, the gradient library, the
   working bitmaps, the start screen and the first panel redraw. 0 / -1. */
struct VIEW_S;
int bench_view_up(VIEW_S *v, const char *path);

/* The rows of kav_render's PNG frames of the corpus: their bytes against
   optipng -o2's, their time against Pillow's (png_bench.cpp). */
void bench_png_rows(void);

/* Write bytes to a file; 0 / -1. */
int bench_write_file(const std::string &path, const BYTES &bytes);

#endif
