/*
** render.h -- kav_render: the viewer's recolouring without a screen. Frames,
** sheets, swatch grids, animated GIFs and WebPs, recoloured BAM files, a
** report of what an animation holds, and a gallery page of a whole run;
** one file or many, in child processes. The steps its files share are
** in render_steps.h.
*/
#ifndef KAV_RENDER_H
#define KAV_RENDER_H

#include <stdint.h>
#include <string>
#include <vector>
#include <allegro.h>
#include "bam/bam.h"
#include "layers/layers.h"

/* The program's name as it leads each message, and the gallery's title. */
#define RENDER_PREFIX "kav_render: "

enum { RENDER_OK = 0, RENDER_FAILED = 1, RENDER_USAGE = 2 };
enum { RENDER_PNG = 0, RENDER_PCX = 1, RENDER_GIF = 2, RENDER_BAM = 3, RENDER_WEBP = 4,
       RENDER_FORMATS = 5 };
/* Palette entry 1 as the game draws a creature's shadow: opaque as the
   animation has it, or black at RENDER_SHADOW_ALPHA. */
enum { RENDER_SHADOW_OPAQUE = 0, RENDER_SHADOW_TRANSLUCENT = 1, RENDER_SHADOW_ALPHA = 128 };
enum { RENDER_FPS = 15, RENDER_JOBS_MAX = 256 };

struct RENDER_OPTS_S {
  std::vector<std::string> files;  /* the animations, in command-line order, folders
                                      standing for their animations (render_take_folders) */
  std::vector<std::string> subs;   /* each file's folder under --out: "" or "a/b/" */
  int recursive;               /* -r: folders stand for their subfolders' animations too */
  int folders;                 /* non-zero when a PATH was a folder */
  int layer_row[LAYER_COUNT];  /* -1: not given; else the row asked for */
  int layer_off[LAYER_COUNT];  /* non-zero: switched off */
  int use_user_file;
  std::string gradients;       /* folder of pal32.bmp and pal32idx.txt; "" = find it */
  int gradients_given;         /* non-zero when --gradients was given, even empty */
  int dir, frame;              /* -1: all */
  int format;
  int scale;                   /* 0: not given, which is 1 */
  int fps;                     /* 0: not given, which is RENDER_FPS */
  int jobs;                    /* files worked on at once */
  std::string out;             /* output folder */
  int out_given;
  int sheet;
  int swatches;                /* layer 1..5, 0 = none */
  int info, json;
  int shadow;                  /* RENDER_SHADOW_OPAQUE or RENDER_SHADOW_TRANSLUCENT */
  int gallery;                 /* non-zero: OUT/index.html after the images */
  int64_t max_pixels;          /* most pixels one file's images may come to */
  std::vector<std::string> given;  /* the options as given, without the PATHs: what
                                      a batch's child started again is given */
};

/* Where one file's work reports. */
struct RENDER_TO_S {
  FILE *report;                /* --info's report; null: standard output */
  int progress;                /* non-zero: its progress shows on a terminal's standard error */
  int result_fd;               /* -1, or where a RENDER_RESULT_S goes after each image and at the end */
};

/* What became of one file: the one record a child gives its parent. */
struct RENDER_RESULT_S {
  int status;                  /* RENDER_OK, RENDER_FAILED or RENDER_USAGE, once finished */
  int images;                  /* images written so far */
  int finished;                /* non-zero in the last record */
  int card_size;               /* in the last record: bytes of render_card_text that follow it */
};

/* A format as --format names it ("webp"), as a line names it ("WebP"), and
   the extension of its files (".webp"). */
const char *render_format_name(int format);
const char *render_format_word(int format);
const char *render_format_ext(int format);

/* The longest side an image of the format may have (INT64_MAX: no limit
   of its own). */
enum { RENDER_GIF_SIDE_MAX = 65535 };
int64_t render_side_max(int format);

/* Parse the command line. RENDER_OK, or RENDER_USAGE after a line on
   standard error; *done set when --help or --version was answered, then
   RENDER_FAILED after a line when the answer could not be written. */
int render_parse_options(int argc, char **argv, RENDER_OPTS_S *opts, int *done);

/* The usage text, for --help and for bad usage. */
void render_usage(FILE *out);

/* Every PATH of opts->files that is a folder replaced by the animations in
   it (input_list_animations), and with -r by those of its subfolders,
   links to folders not followed and --out with all under it left out, in
   byte order, each with its subfolder in opts->subs; a folder with none,
   and one that cannot be read, stays as it is, a failed file. */
void render_take_folders(RENDER_OPTS_S *opts);

/* RENDER_USAGE after one line when two files would write the same output
   names into the output folder (subfolders included), or when a folder
   stands under a name one of them (or the gallery page) would be written
   as; else RENDER_OK. */
int render_check_names(const RENDER_OPTS_S *opts);

/* Everything asked for one animation, its lines through kav_msg, its
   report and result where `to` says; *result (may be null) gets the result.
   With --gallery the last result is followed by the file's card as text.
   RENDER_OK, RENDER_FAILED or RENDER_USAGE. */
int render_file(const RENDER_OPTS_S *opts, int file, const RENDER_TO_S *to,
                RENDER_RESULT_S *result);

/* Every file of opts->files in child processes, opts->jobs at once; their
   lines and reports printed file by file in command-line order, then the
   summing-up line. The worst status of the files (a crash counts as 1). */
int render_many(const RENDER_OPTS_S *opts);

/* One file's work in a child of many: its share of the picture budget,
   its lines into `err` prefixed with its name, its report into `out`, its
   results into the pipe result_fd. Its status. */
int render_child_work(const RENDER_OPTS_S *opts, int file, int64_t budget, FILE *out, FILE *err,
                      int result_fd);

/* The command line of a child of many started again as a program (where
   the system cannot fork), as render_child_args makes it: its share of
   the picture budget, its file's subfolder, the batch's options as given,
   "--" and its file. Parsed as render_parse_options parses, the file the
   only one, with its subfolder; *budget set. */
int render_child_options(int argc, char **argv, RENDER_OPTS_S *opts, int64_t *budget, int *done);

/* The indexes an image shows as transparent: every palette entry of exactly
   (0, 255, 0), which covers both the frames' clear colour and the canvas
   background, else index 0. clear[i] is set to 1 for those, 0 for the rest. */
void render_clear_indexes(const BAM_PAL_ENTRY_S *bam_pal, unsigned char clear[256]);

/* The palette and the alpha of each index that a PNG or WebP image
   carries: bam->pal, alpha 0 for render_clear_indexes' indexes and 255 for
   the rest; with RENDER_SHADOW_TRANSLUCENT, entry 1, unless it is clear,
   black at RENDER_SHADOW_ALPHA. */
void render_image_palette(const BAM_ANIMATION_S *bam, int shadow, RGB pal[256],
                          unsigned char alpha[256]);

/* An 8-bit image with its palette (alpha: each index's alpha, or null) as
   an indexed PNG in *out: the palette only as long as the highest index
   shown, tRNS only up to the last entry shown that is not opaque, the
   fewest bits a pixel those entries need, the image data deflated the way
   of the few tried (filters and zlib strategies) that gives the fewest
   bytes. 0 / -1. */
int render_encode_indexed_png(BITMAP *bmp, const RGB *pal, const unsigned char *alpha,
                              std::vector<unsigned char> *out);

/* The indexed PNG made last, kept so that the same image again (frames of
   one picture in a row) takes its bytes without being made again. */
struct RENDER_PNG_LAST_S {
  int w, h;
  std::vector<unsigned char> pixels;  /* its indexes, row by row; empty: none kept */
  unsigned char colours[256][4];      /* each entry's 6-bit r, g, b and its alpha */
  std::vector<unsigned char> bytes;
};

/* render_encode_indexed_png, through *last when it is not null; or a
   true-colour image (pal null) as an RGB PNG through libpng. 0 / -1. */
int render_encode_png(BITMAP *bmp, const RGB *pal, const unsigned char *alpha,
                      RENDER_PNG_LAST_S *last, std::vector<unsigned char> *out);

/* Write an 8-bit image with its palette (alpha: each index's alpha in
   PNG, or null), or a true-colour one (pal null), made in memory (a PNG
   through `last`, which may be null) and written through
   export_write_file (anim_path: the file it may never replace, or null).
   0 / -1 after "can't write NAME : REASON". */
int render_write_image(const std::string &name, const char *anim_path, BITMAP *bmp,
                       const RGB *pal, const unsigned char *alpha, int format,
                       RENDER_PNG_LAST_S *last);

/* A bitmap of any asked size, or null where Allegro could not make it. */
BITMAP *render_bitmap(int depth, int64_t w, int64_t h);

/* A copy k times larger, or bmp itself when k is 1 (then nothing to free). */
BITMAP *render_scaled(BITMAP *bmp, int k);

/* Progress on standard error for long runs, in place, when to->progress. */
void render_progress(const RENDER_TO_S *to, int done, int total);

/* Hundredths of a second a GIF frame shows at fps frames a second. */
int render_gif_delay(int fps);

/* Direction `dir` as an animated GIF89a, made in *out: every frame on the
   animation's box (background index bg) enlarged `scale` times in
   bam->pal's colours at 8 bits, each `clear` index drawn as one index that
   every frame marks transparent, looping for ever. Stored small: only the
   colours shown, each frame as the rectangle that differs from what is
   shown (a clear screen before the first), repeated frames as one shown longer; a viewer shows
   the same pictures as of whole frames. 0, or -1 after a line naming `name`. */
int render_gif_encode(const BAM_ANIMATION_S *bam, int dir, const unsigned char clear[256],
                      int bg, int scale, int fps, const char *name,
                      std::vector<unsigned char> *out);

/* Milliseconds a WebP frame shows at fps frames a second. */
int render_webp_duration(int fps);

/* Direction `dir` as an animated lossless WebP through libwebp's animation
   encoder, made in *out: every frame on the animation's box (background
   index bg) enlarged `scale` times, each index in pal's colour at 8 bits
   with its alpha (alpha 0: clear black), shown render_webp_duration(fps)
   ms, looping for ever. 0, or -1 after a line naming `name`. */
int render_webp_encode(const BAM_ANIMATION_S *bam, int dir, const RGB *pal,
                       const unsigned char alpha[256], int bg, int scale, int fps,
                       const char *name, std::vector<unsigned char> *out);

/* Direction `dir` as a still lossless WebP, made in *out: its first frame
   on the animation's box (background index bg) enlarged `scale` times,
   as render_webp_encode draws it. 0, or -1 after a line naming `name`. */
int render_webp_still(const BAM_ANIMATION_S *bam, int dir, const RGB *pal,
                      const unsigned char alpha[256], int bg, int scale, const char *name,
                      std::vector<unsigned char> *out);

/* The animation file's bytes (file, size) again, every palette entry that
   `written` marks taking rgb's 8-bit colour (stored blue, green, red, the
   fourth byte kept); a "BAMC" file packed again at zlib level 9. Only
   "BAM V1  " and "BAMCV1  " files whose palette stands apart from every
   other structure (bam_palette_apart). A plain file's palette is changed
   in `file` itself, which *out then names; a packed file goes into `room`.
   0 with *out and *out_size set, or -1 after a line naming `name`. */
int render_bam_encode(unsigned char *file, int32_t size, const unsigned char rgb[256][3],
                      const unsigned char written[256], const char *name,
                      std::vector<unsigned char> *room, const unsigned char **out,
                      size_t *out_size);

/* What the file holds, as text or JSON, into `out` (null: standard
   output), flushed and checked: 0, or -1 after render_report_flushed's line. */
int render_info(FILE *out, const char *path, const BAM_ANIMATION_S *bam, int32_t file_size,
                const LAYER_S *layers, int json);

/* Flush a report's stream: 0 when all of it was written, else -1 after
   "can't write the report : REASON". */
int render_report_flushed(FILE *out);

struct RENDER_CARD_LAYER_S {  /* a layer the frames draw with */
  std::string name;            /* render_layer_name's */
  int active;                  /* off: the animation's own colours */
  int row, number;             /* its gradient row and that row's number */
  std::vector<uint32_t> colours;  /* its entries' colours as shown, 0xRRGGBB */
  int layer = 0;               /* its index in the layer table, 1 to 5 */
};

struct RENDER_PREVIEW_S {      /* an image standing for a direction */
  int dir;                     /* -1: for all of them (a sheet) */
  std::string name;            /* relative to the page */
  int shown;                   /* non-zero: a browser can show it */
};

struct RENDER_CARD_S {         /* one file of the run on the gallery page */
  std::string file;            /* as given */
  std::string sub;             /* its subfolder under the PATH it came from: "" or "a/b/" */
  int status;                  /* RENDER_OK, RENDER_FAILED, RENDER_USAGE */
  std::string lines;           /* what it printed */
  int loaded;                  /* non-zero: the facts below are known */
  std::vector<int> frames;     /* frames of each direction */
  std::vector<int> blank;      /* of each direction: non-zero when it has frames and
                                  each is empty or 1 x 1, which a preview shows as nothing */
  std::vector<RENDER_CARD_LAYER_S> layers;
  std::vector<RENDER_PREVIEW_S> previews;
};

struct RENDER_GALLERY_S {      /* the run, as its summing-up line counts it */
  std::string title;
  int files, failed;
  long images;
  std::vector<RENDER_CARD_S> cards;  /* in command-line order */
};

/* Text as valid UTF-8 (msg_utf8) with & < > " ' as HTML entities, safe in
   text and quoted attributes, and the bidi embeddings, overrides and
   isolates as numeric references. */
std::string render_html_escape(const std::string &text);

/* The gallery as one self-contained HTML page: CSS inside, no script,
   every name escaped as messages show it, every link relative. At the top
   the counts, the layers the files use and links to the failed files'
   cards; each card named relative to the PATH it came from, directions
   that show nothing folded into one line; with subfolders, a section for
   each. */
std::string render_gallery_page(const RENDER_GALLERY_S *g);

/* The card's facts: the directions' frame counts of bam, which of them
   show nothing, and, when layers
   is not null, each layer the frames use with its row, the row's number
   (pal32, cmap_idx: the gradient library) and its entries' colours in
   bam->pal as it stands. */
void render_card_facts(const BAM_ANIMATION_S *bam, const LAYER_S *layers, const BITMAP *pal32,
                       const int *cmap_idx, RENDER_CARD_S *card);

/* A card's facts and previews (not its file, status or lines) as text
   that any byte of a name survives, and that text read back into *card.
   0, or -1 with *card untouched when the text is not a whole card. */
std::string render_card_text(const RENDER_CARD_S *card);
int render_card_parse(const std::string &text, RENDER_CARD_S *card);

/* A layer's name without the screen's key and padding: "Hair", "Cloth 1". */
std::string render_layer_name(const LAYER_S *layer);

#endif
