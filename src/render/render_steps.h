/*
** render_steps.h -- kav_render's own steps, shared by its files and offered
** to its tests: one file's work (the frames chosen, the writers, the pixel
** budget), the pipe between a child and its parent, and the batch's parts.
*/
#ifndef KAV_RENDER_STEPS_H
#define KAV_RENDER_STEPS_H

#include <stdio.h>
#include <string>
#include <vector>
#include "input/input.h"
#include "os/os.h"
#include "render/render.h"

struct RENDER_RUN_S {          /* one file's work, beside the options that ask for it */
  const RENDER_OPTS_S *opts;
  const char *anim_path;       /* the file worked on */
  std::string out;             /* its output folder: --out, and its subfolder there */
  const RENDER_TO_S *to;       /* where its report, progress and result go */
  OPENED_S anim;               /* the animation, its colours and the layers chosen */
  BITMAP *pal32;
  int *cmap_idx;               /* number of each gradient row */
  std::string base;            /* output folder + the animation's export stem */
  std::string sub;             /* the subfolder of --out its files go into ("a/b/"), or "" */
  std::string page_base;       /* base as the gallery page, in --out, links it: subfolder + stem */
  RENDER_RESULT_S result;      /* images written so far, then the status */
  RENDER_CARD_S card;          /* with --gallery: what the page shows of the file */
};

/* The frames chosen (choice.cpp) */

/* Non-zero when --dir chooses direction d (-1 chooses every one). */
int render_dir_chosen(const RENDER_OPTS_S *opts, int d);

/* Non-zero when --dir and --frame choose every frame: the pivot image too. */
int render_all_chosen(const RENDER_OPTS_S *opts);

/* The chosen frame after (*dir, *frame), direction by direction, in the
   export's order; start from (0, -1). 0 when there is one, -1 after the last. */
int render_next_chosen(const BAM_ANIMATION_S *bam, const RENDER_OPTS_S *opts, int *dir,
                       int *frame);

/* Chosen frames that have a picture, and the pivot image when all are chosen. */
int render_frame_images(const BAM_ANIMATION_S *bam, const RENDER_OPTS_S *opts);

/* Non-zero when a chosen direction has frames: an animation has something to show. */
int render_frames_chosen(const BAM_ANIM_S *a, const RENDER_OPTS_S *opts);

/* RENDER_FAILED after its line when --dir or --frame names what the animation lacks. */
int render_check_choice(const BAM_ANIM_S *a, const RENDER_OPTS_S *opts);

/* What --scale enlarges by: 1 when not given. */
int render_scale(const RENDER_OPTS_S *opts);

/* The writers (writers.cpp) and the driver's share with them (run.cpp) */

struct RENDER_SHEET_S {        /* how the sheet is laid out */
  int first, last;             /* the directions shown, a row each */
  int cols;                    /* frames of the longest of them, at least 1 */
};

struct RENDER_SWATCH_GRID_S {  /* how the swatch grid is laid out */
  int rows, cols;              /* gradient rows, cells a line */
  int cell_w, cell_h;
  int64_t w, h;                /* the whole grid */
};

/* The sheet's directions and columns. */
void render_sheet_shape(const BAM_ANIM_S *a, const RENDER_OPTS_S *opts, RENDER_SHEET_S *s);

/* The swatch grid of run's gradient library. */
void render_swatch_grid(const RENDER_RUN_S *run, RENDER_SWATCH_GRID_S *g);

/* Each chosen frame on the canvas (background index bg), and the pivot
   image (line index `line`) when all are chosen. */
int render_write_frames(RENDER_RUN_S *run, BITMAP *canvas, int bg, int line);

/* The chosen directions' frames side by side, one row per direction. */
int render_write_sheet(RENDER_RUN_S *run, BITMAP *canvas, int bg);

/* The chosen frame in every gradient row of the --swatches layer. */
int render_write_swatches(RENDER_RUN_S *run, BITMAP *canvas, int bg);

/* One animated GIF or WebP per chosen direction that has frames. */
int render_write_animations(RENDER_RUN_S *run, int bg);

/* The lines of an animation none of whose chosen directions has frames, in
   any image format: nothing to write, which is no failure. RENDER_OK. */
int render_write_no_frames(RENDER_RUN_S *run);

/* The animation file itself under its own name, its ramps recoloured. */
int render_write_bam(RENDER_RUN_S *run);

/* The palette recoloured with the layers as they stand. */
void render_recolour(RENDER_RUN_S *run);

/* One more image written: counted, and told to the parent (through the
   pipe, or into the count render_count_images_in named). */
void render_one_more_image(RENDER_RUN_S *run);

/* In a child: from now on the count of images of `file` goes into *cell,
   which its parent reads, instead of a result through the pipe after each
   image; null: through the pipe. */
void render_count_images_in(int64_t *cell, int file);

/* RENDER_FAILED after the line `what` followed by arg (may be null). */
int render_fail(const char *what, const char *arg);

/* Words as a sentence lists them: "3", "3 and 5", "1, 3-4 and 7". */
std::string render_spoken_words(const std::vector<std::string> &words);

/* The "s" of a noun counted n times. */
const char *render_plural(long n);

/* Numbers as a sentence names them: "3", "3 and 5", "1, 3 and 5". */
std::string render_spoken_list(const std::vector<int> &numbers);

/* RENDER_FAILED after its line when the images asked for would pass
   --max-pixels, or making the largest of them would take more memory than
   the picture budget holds (budget.cpp). */
int render_check_pixels(const RENDER_RUN_S *run);

/* A GIF's frames, read row by row from their pictures (gif_frames.cpp) */

struct RENDER_RECT_S {         /* x0 <= x < x1, y0 <= y < y1; empty when x0 >= x1 or y0 >= y1 */
  int x0, y0, x1, y1;
};

struct RENDER_GIF_FRAME_S {    /* a frame on the box, as a blit of its picture draws it */
  const BITMAP *pic;           /* null: the background alone */
  int dx, dy;                  /* where the picture's top-left corner lands */
  RENDER_RECT_S seen;          /* the part of the box the picture covers; empty for none */
};

struct RENDER_GIF_FRAMES_S {   /* a direction's frames, and what a viewer shows of them */
  std::vector<RENDER_GIF_FRAME_S> frames;
  int box_w, box_h, bg;        /* the box, and its background index */
  unsigned char index[256];    /* the written index of each of the file's */
  int clear;                   /* the written index that is transparent */
  int shown;                   /* what a viewer shows: this frame (-1: none, all clear), */
  RENDER_RECT_S gap;           /*   with this rectangle cleared */
  std::vector<unsigned char> rows[4];  /* rows of the box read into */
};

/* Non-zero when r holds no pixel. */
int render_rect_empty(const RENDER_RECT_S &r);

/* r grown to hold s too. */
void render_rect_add(RENDER_RECT_S *r, const RENDER_RECT_S &s);

/* Direction dir's frames on the box as export_frame_canvas draws them on
   background bg, nothing shown yet. */
void render_gif_frames(const BAM_ANIMATION_S *bam, int dir, int bg, RENDER_GIF_FRAMES_S *g);

/* The colours the frames show, each once as r, g, b, the transparent one
   first and the rest from the most pixels written to the fewest; g->index
   takes each entry of the file to its place (every `clear` entry to the
   transparent one, 0). How many there are. */
int render_gif_colours(RENDER_GIF_FRAMES_S *g, const BAM_ANIMATION_S *bam,
                       const unsigned char clear[256], unsigned char rgb[256][3]);

/* Whether frames a and b show the same picture; *gone gets the rectangle
   of the pixels seen in a and clear in b. */
int render_gif_compare(RENDER_GIF_FRAMES_S *g, int a, int b, RENDER_RECT_S *gone);

/* The rectangle of the pixels where frame f differs from what is shown. */
RENDER_RECT_S render_gif_differing(RENDER_GIF_FRAMES_S *g, int f);

/* Row y of frame f for x0 <= x < x1 in written indexes, as it is and with
   the pixels that stay as shown clear; *top grows to the largest of the
   latter. Non-zero when some pixel stays. */
int render_gif_pair_row(RENDER_GIF_FRAMES_S *g, int f, int y, int x0, int x1,
                        unsigned char *as_clear, unsigned char *as_is, int *top);

/* The pipe from a child to its parent (protocol.cpp) */

struct RENDER_HEARD_S {        /* what the parent has read of one child's pipe */
  RENDER_RESULT_S last;        /* the newest result it gave */
  std::string pending;         /* bytes not taken yet; after the last result, the card
                                  and the ends */
};

struct RENDER_ENDS_S {         /* where a file's printing ended in the child's files */
  int64_t out, err;            /* its report's, its lines' */
};

/* The result to the pipe `fd` (none when -1), followed by the card's
   text when card is not null; result->card_size is set to its size. */
void render_tell(int fd, RENDER_RESULT_S *result, const RENDER_CARD_S *card);

/* After a file's last result and card, where its report and lines ended
   in `out` and `err` (both flushed here) to the pipe `fd`. */
void render_tell_ends(int fd, FILE *out, FILE *err);

/* n more bytes from the pipe: the results among them taken into
   heard->last, up to the last one; what follows stays in heard->pending. */
void render_take_heard(RENDER_HEARD_S *heard, const char *got, size_t n);

/* Non-zero once the last result of the file, all of its card and its
   ends came; then *ends (may be null) gets them. */
int render_heard_whole(const RENDER_HEARD_S *heard, RENDER_ENDS_S *ends);

/* What was heard of a whole file dropped, for the child's next file: what
   came after its ends taken as that file's. */
void render_heard_next(RENDER_HEARD_S *heard);

/* A child's count of the images of `file` into the cell its parent reads,
   as one value taken whole; and the count read back, or -1 when the cell
   holds another file's. */
void render_put_count(int64_t *cell, int file, int images);
int render_get_count(const int64_t *cell, int file);

/* The card that followed the last result read into *card; untouched
   when the last result has not come or its card is not whole. */
void render_heard_card(const RENDER_HEARD_S *heard, RENDER_CARD_S *card);

/* The batch of many files (jobs.cpp) */

struct RENDER_CHILD_S {        /* a child that works on the files it is given, one at a time */
  std::vector<int> files;      /* the places on the command line of the files given to it and
                                  not finished, in its order: the first is worked on */
  OS_CHILD_S child;            /* its process, the pipe it is given files through and the
                                  one its results come through */
  FILE *out, *err;             /* what it printed, file after file */
  int64_t out_at, err_at;      /* where the file it works on began printing in them */
  int cell;                    /* its cell of the batch's counts */
  RENDER_HEARD_S heard;        /* what came through the pipe of that file */
};

struct RENDER_DONE_S {         /* one file's outcome, kept until its turn to print */
  int finished;
  RENDER_RESULT_S result;
  std::string out, err;
  RENDER_CARD_S card;          /* with --gallery: what the page shows of it */
};

struct RENDER_PRINT_S {        /* what the parent has printed so far */
  int next;                    /* the next file whose block is due */
  int reports;                 /* --info reports printed */
  int progress;                /* a progress line stands on the terminal */
  int report_lost;             /* non-zero once standard output took no more of the reports */
};

struct RENDER_BATCH_S {        /* the parent's view of the run */
  const RENDER_OPTS_S *opts;
  int total, jobs;             /* files, and children at once */
  int tty;                     /* non-zero: progress shows on standard error */
  int64_t budget;              /* each child's share of the picture budget */
  std::vector<RENDER_DONE_S> results;  /* one a file, in command-line order */
  std::vector<RENDER_CHILD_S> running;
  RENDER_PRINT_S printed;
  int next, done;              /* the next file to start; files finished */
  std::vector<int> returned;   /* files given to a child that ended before it began them:
                                  given again before the next */
  int passed;                  /* non-zero once a stop signal was passed on */
  int short_of;                /* non-zero: the system was short of what a child needs;
                                  none started until a running one ends */
  OS_STOPS_S *stops;           /* the hold on the stop signals while children run */
  int64_t *counts;             /* a cell a job where the children count their images, shared
                                  with them; null where they tell each image through the pipe */
};

/* What leads each line about a file among many: the program's name and the file's. */
std::string render_file_prefix(const RENDER_OPTS_S *opts, int file);

/* The children (children.cpp) */

/* The batch before any child: its files, how many run at once, whether
   progress shows and each child's picture budget. */
void render_batch_begin(const RENDER_OPTS_S *opts, RENDER_BATCH_S *b);

/* While no stop signal came, the next files to the children without one,
   and more children while there is room. A child that could not start for
   a shortage of descriptors, processes or memory is tried again once a
   running one has ended; with none running, and for any other reason, its
   file is finished, failed, with its line. */
void render_start_children(RENDER_BATCH_S *b);

/* Wait until a running child's pipe has news (a tick on a terminal, a
   stop signal): finish each file whose last result came, and each child
   whose pipe closed, with the file it was on (a crash). -1 when the wait
   itself failed. */
int render_wait_children(RENDER_BATCH_S *b);

/* The children told that no more files come, and waited for. */
void render_end_children(RENDER_BATCH_S *b);

/* What a child of the file is started again with where the system cannot
   fork, as render_child_options reads it: its share of the picture
   budget, its subfolder, the batch's options as given, "--", the file. */
std::vector<std::string> render_child_args(const RENDER_OPTS_S *opts, int file, int64_t budget);

/* The stop signal passed on to every running child, once. */
void render_pass_on(RENDER_BATCH_S *b, int sig);

/* RENDER_OK when `path` names something to read, else RENDER_FAILED after
   the line that says why: it is not there, a folder that cannot be read,
   or a folder with no animation. */
int render_check_input(const char *path);

/* What the batch prints (summary.cpp) */

/* The blocks of every file finished, in command-line order, so far; a
   file whose report could not be written is failed (the line said once). */
void render_print_ready(RENDER_BATCH_S *b);

/* The progress line of the batch on standard error. */
void render_show_progress(RENDER_BATCH_S *b);

/* Images written by the finished files and the running ones. */
long render_images_so_far(const RENDER_BATCH_S *b);

/* The worst status of the files; *failed gets how many failed. */
int render_batch_status(const RENDER_BATCH_S *b, int *failed);

/* The summing-up line of a batch that a stop signal `sig` ended; none when
   the command line gave one file and no folder, --gallery or not. */
void render_say_stopped(const RENDER_BATCH_S *b, int failed, int sig);

/* The summing-up line of a finished batch, which says so when the gallery
   page could not be written (page_lost); none when the command line gave
   one file and no folder, --gallery or not. */
void render_say_done(const RENDER_BATCH_S *b, int failed, int page_lost);

/* OUT/index.html: a card per file in command-line order, the summing-up
   counts above them. 0, or -1 after the line of the write. */
int render_write_gallery(const RENDER_BATCH_S *b, int failed);

#endif
