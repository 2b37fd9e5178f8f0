/*
** images.cpp -- kav_render's output: PNG through libpng, PCX through
** Allegro's encoder as the viewer writes it, enlarged on request; either
** made in memory and written as the viewer writes its files.
*/
#include <stdio.h>
#include <string.h>
#include <vector>
#include <png.h>
#include <webp/encode.h>
#include "export/export.h"
#include "msg/msg.h"
#include "render/render.h"

// Turns finished bitmaps into image files: render_write_image has the picture encoded in memory,
// as PNG or PCX, and passes the bytes to export_write_file. For PNG the palette decides the path:
// without one the pixels are encoded here as RGB, with one render_encode_indexed_png does the
// work. A caller that keeps a RENDER_PNG_LAST_S between calls gets the same indexed picture back
// without a second encoding. The rows of the table below are picked by format value, so they must
// stay in the order of the RENDER_ format constants.
static const char *const FORMAT_NAMES[RENDER_FORMATS][3] = {
    {"png", "PNG", ".png"}, {"pcx", "PCX", ".pcx"}, {"gif", "GIF", ".gif"},
    {"bam", "BAM", ".bam"}, {"webp", "WebP", ".webp"}};

const char *render_format_name(int format) { return FORMAT_NAMES[format][0]; }
const char *render_format_word(int format) { return FORMAT_NAMES[format][1]; }
const char *render_format_ext(int format) { return FORMAT_NAMES[format][2]; }

// INT64_MAX means that no limit is set here for the format; 64 bits let a side be compared before
// it is narrowed to int.
int64_t render_side_max(int format) {
  if (format == RENDER_GIF) return RENDER_GIF_SIDE_MAX;
  return format == RENDER_WEBP ? WEBP_MAX_DIMENSION : INT64_MAX;
}

// Several indexes can be clear at once; when no entry is green, index 0 is taken, so there is
// always at least one.
void render_clear_indexes(const BAM_PAL_ENTRY_S *bam_pal, unsigned char clear[256]) {
  int any = 0;
  for (int i = 0; i < 256; i++) {
    clear[i] = bam_is_green(&bam_pal[i]) != 0;  /* every one: see bam_is_green */
    any |= clear[i];
  }
  if (!any) clear[0] = 1;
}

void render_image_palette(const BAM_ANIMATION_S *bam, int shadow, RGB pal[256],
                          unsigned char alpha[256]) {
  unsigned char clear[256];
  render_clear_indexes(bam->bam_pal, clear);
  memcpy(pal, bam->pal, sizeof(RGB) * 256);
  for (int i = 0; i < 256; i++) alpha[i] = clear[i] ? 0 : 255;
  // The change is made to the caller's copy, so bam->pal keeps its colour. An entry 1 that is
  // already clear stays so, or background pixels would turn into shadow.
  if (shadow == RENDER_SHADOW_TRANSLUCENT && !clear[1]) {
    pal[1].r = pal[1].g = pal[1].b = 0;
    alpha[1] = RENDER_SHADOW_ALPHA;
  }
}

static void png_to_memory(png_structp png, png_bytep data, png_size_t n) {
  std::vector<unsigned char> *out = (std::vector<unsigned char> *)png_get_io_ptr(png);
  // libpng delivers the file in pieces, so each one is appended to the vector given to
  // png_set_write_fn.
  out->insert(out->end(), data, data + n);
}

static void png_no_flush(png_structp) {}

/* A true-colour image as an RGB PNG through libpng. 0 / -1. */
static int encode_rgb_png(BITMAP *bmp, std::vector<unsigned char> *out) {
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  // Made before setjmp, so a jump back from libpng does not skip over its construction. One pixel
  // is the least, which keeps row.data() usable for a bitmap of no width.
  std::vector<png_byte> row(3 * (size_t)(bmp->w > 0 ? bmp->w : 1));
  // An error in the libpng calls below jumps back here and makes setjmp non-zero, so one cleanup
  // serves them all. info is tested first because png may be NULL when it is.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : NULL);
    return -1;
  }
  png_set_write_fn(png, out, png_to_memory, png_no_flush);
  png_set_IHDR(png, info, bmp->w, bmp->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  int depth = bitmap_color_depth(bmp);
  for (int y = 0; y < bmp->h; y++) {
    for (int x = 0; x < bmp->w; x++) {
      int c = getpixel(bmp, x, y);
      row[3 * x] = (png_byte)getr_depth(depth, c);
      row[3 * x + 1] = (png_byte)getg_depth(depth, c);
      row[3 * x + 2] = (png_byte)getb_depth(depth, c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}

enum { LAST_KEPT_MAX = 1 << 22 };  /* pixels of the largest image kept as the last */

/* The image's entries as RENDER_PNG_LAST_S keeps them. */
static void entry_colours(const RGB *pal, const unsigned char *alpha, unsigned char c[256][4]) {
  for (int i = 0; i < 256; i++) {
    c[i][0] = pal[i].r, c[i][1] = pal[i].g, c[i][2] = pal[i].b;
    // No alpha counts as 255 throughout, so NULL and a table full of 255 compare as the same
    // colours.
    c[i][3] = alpha ? alpha[i] : 255;
  }
}

/* Non-zero when bmp in these colours is the image kept in *last. */
static int same_as_last(const RENDER_PNG_LAST_S *last, BITMAP *bmp,
                        const unsigned char colours[256][4]) {
  // Empty pixels mean that nothing is kept; the other fields may then still describe an older
  // picture.
  if (last->pixels.empty() || last->w != bmp->w || last->h != bmp->h ||
      memcmp(last->colours, colours, sizeof last->colours) != 0)
    return 0;
  for (int y = 0; y < bmp->h; y++)
    if (memcmp(&last->pixels[(size_t)y * bmp->w], bmp->line[y], (size_t)bmp->w) != 0) return 0;
  return 1;
}

int render_encode_png(BITMAP *bmp, const RGB *pal, const unsigned char *alpha,
                      RENDER_PNG_LAST_S *last, std::vector<unsigned char> *out) {
  if (!pal) return encode_rgb_png(bmp, out);
  unsigned char colours[256][4];
  entry_colours(pal, alpha, colours);
  if (last && same_as_last(last, bmp, colours)) {
    *out = last->bytes;
    return 0;
  }
  // A failure returns before *last is touched, so the picture kept earlier still matches its
  // bytes.
  if (render_encode_indexed_png(bmp, pal, alpha, out) != 0) return -1;
  if (!last) return 0;
  // Emptied before the size test, so that a picture too large to keep leaves no stale match
  // behind. 2048 x 2048 is exactly the limit and is still kept.
  last->pixels.clear();
  if ((int64_t)bmp->w * bmp->h > LAST_KEPT_MAX) return 0;
  last->w = bmp->w;
  last->h = bmp->h;
  for (int y = 0; y < bmp->h; y++) last->pixels.insert(last->pixels.end(), bmp->line[y], bmp->line[y] + bmp->w);
  memcpy(last->colours, colours, sizeof colours);
  last->bytes = *out;
  return 0;
}

int render_write_image(const std::string &name, const char *anim_path, BITMAP *bmp,
                       const RGB *pal, const unsigned char *alpha, int format,
                       RENDER_PNG_LAST_S *last) {
  std::vector<unsigned char> bytes;
  // Any format but RENDER_PNG becomes a PCX here, and alpha and last then play no part.
  int r = format == RENDER_PNG ? render_encode_png(bmp, pal, alpha, last, &bytes)
                               : export_encode_pcx(bmp, pal, &bytes);
  if (r != 0) {
    kav_msg("can't write %s : the picture could not be encoded\n", msg_name(name).c_str());
    return -1;
  }
  return export_write_file(name.c_str(), anim_path, bytes.data(), bytes.size());
}

BITMAP *render_bitmap(int depth, int64_t w, int64_t h) {
  // Checked in 64 bits before the casts: a width of 300000000 enlarged 8 times is 2400000000,
  // which gives NULL instead of a wrapped int.
  if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX) return NULL;
  return bam_create_bitmap(depth, (int)w, (int)h);
}

BITMAP *render_scaled(BITMAP *bmp, int k) {
  // The result is bmp itself when there is nothing to enlarge, else a new bitmap with bmp left
  // alive; a caller must compare the two before destroying both. NULL means the larger one could
  // not be made.
  if (k <= 1) return bmp;
  BITMAP *big = render_bitmap(bitmap_color_depth(bmp), (int64_t)bmp->w * k, (int64_t)bmp->h * k);
  if (big) stretch_blit(bmp, big, 0, 0, bmp->w, bmp->h, 0, 0, big->w, big->h);
  return big;
}

void render_progress(const RENDER_TO_S *to, int done, int total) {
  // Batches of up to 8 images stay silent. Otherwise the carriage return rewrites one line, which
  // is ended only at the last image.
  if (!to->progress || total <= 8) return;
  fputc('\r', stderr);
  kav_msg("%d / %d images", done, total);
  if (done == total) fputc('\n', stderr);
  fflush(stderr);
}
