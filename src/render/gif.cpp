/*
** gif.cpp -- one direction as an animated GIF89a through giflib, made in
** memory: the frames on the animation's box, the PNG's palette at 8 bits,
** one transparent index standing for every index the PNG shows clear.
*/
#include <gif_lib.h>
#include <string.h>
#include "export/export.h"
#include "msg/msg.h"
#include "render/render.h"

enum { GIF_SIDE_MAX = 65535 };

int render_gif_delay(int fps) { return (200 + fps) / (2 * fps); }  /* 100 / fps, rounded */

/* giflib's output routine: append to the byte vector. */
static int put_bytes(GifFileType *gif, const GifByteType *bytes, int n) {
  std::vector<unsigned char> *out = (std::vector<unsigned char> *)gif->UserData;
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

/* The index that stands for every clear one: the canvas background when
   it is clear itself, else the first clear index. */
static int transparent_index(const unsigned char clear[256], int bg) {
  if (clear[bg]) return bg;
  for (int i = 0; i < 256; i++)
    if (clear[i]) return i;
  return bg;
}

/* NETSCAPE2.0 application block: loop count 0, for ever. */
static int put_loop(GifFileType *gif) {
  static const GifByteType loop[3] = {1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                 EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
                 EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
                 EGifPutExtensionTrailer(gif) == GIF_OK
             ? 0 : -1;
}

/* One frame: its control block, then the canvas row by row with every clear
   index written as `clear_as`. */
static int put_frame(GifFileType *gif, BITMAP *canvas, const unsigned char clear[256],
                     int clear_as, int delay, std::vector<GifPixelType> *row) {
  GraphicsControlBlock gcb;
  gcb.DisposalMode = DISPOSE_BACKGROUND;  /* no earlier frame shows through */
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay;
  gcb.TransparentColor = clear_as;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK ||
      EGifPutImageDesc(gif, 0, 0, canvas->w, canvas->h, false, NULL) != GIF_OK)
    return -1;
  for (int y = 0; y < canvas->h; y++) {
    const unsigned char *src = canvas->line[y];
    for (int x = 0; x < canvas->w; x++) (*row)[x] = clear[src[x]] ? (GifPixelType)clear_as : src[x];
    if (EGifPutLine(gif, row->data(), canvas->w) != GIF_OK) return -1;
  }
  return 0;
}

/* Every frame of the direction; a frame without a picture is background. */
static int put_frames(GifFileType *gif, const BAM_ANIMATION_S *bam, int dir, BITMAP *canvas,
                      int bg, int scale, const unsigned char clear[256], int clear_as, int delay) {
  BITMAP *big = scale > 1 ? render_bitmap(8, (int64_t)canvas->w * scale, (int64_t)canvas->h * scale)
                          : canvas;
  if (!big) return -1;
  std::vector<GifPixelType> row((size_t)big->w);
  int r = 0;
  for (int f = 0; f < bam->anim->dirs[dir].frame_count && r == 0; f++) {
    if (export_frame_canvas(bam, dir, f, canvas, bg) != 0) clear_to_color(canvas, bg);
    if (big != canvas) stretch_blit(canvas, big, 0, 0, canvas->w, canvas->h, 0, 0, big->w, big->h);
    r = put_frame(gif, big, clear, clear_as, delay, &row);
  }
  if (big != canvas) destroy_bitmap(big);
  return r;
}

int render_gif_encode(const BAM_ANIMATION_S *bam, int dir, const unsigned char clear[256],
                      int bg, int scale, int fps, const char *name,
                      std::vector<unsigned char> *out) {
  const BAM_ANIM_S *a = bam->anim;
  out->clear();
  if ((int64_t)a->w * scale > GIF_SIDE_MAX || (int64_t)a->h * scale > GIF_SIDE_MAX) {
    kav_msg("can't write %s : a GIF is at most %d pixels a side, this one would be %lld x %lld\n",
            name, GIF_SIDE_MAX, (long long)a->w * scale, (long long)a->h * scale);
    return -1;
  }
  BITMAP *canvas = render_bitmap(8, a->w, a->h);
  if (!canvas) {
    kav_msg("can't write %s : no memory for a picture of %d x %d\n", name, a->w, a->h);
    return -1;
  }
  GifColorType colours[256];
  for (int i = 0; i < 256; i++) {  /* the 8-bit palette the PNG output carries */
    colours[i].Red = (GifByteType)bam_8bit(bam->pal[i].r);
    colours[i].Green = (GifByteType)bam_8bit(bam->pal[i].g);
    colours[i].Blue = (GifByteType)bam_8bit(bam->pal[i].b);
  }
  int clear_as = transparent_index(clear, bg), err = 0;
  ColorMapObject *map = GifMakeMapObject(256, colours);
  GifFileType *gif = map ? EGifOpen(out, put_bytes, &err) : NULL;
  int r = -1;
  if (gif) {
    EGifSetGifVersion(gif, true);
    r = EGifPutScreenDesc(gif, a->w * scale, a->h * scale, 8, clear_as, map) == GIF_OK &&
                put_loop(gif) == 0 &&
                put_frames(gif, bam, dir, canvas, bg, scale, clear, clear_as,
                           render_gif_delay(fps)) == 0
            ? 0 : -1;
    if (r != 0) err = gif->Error;
    int close_err = 0;
    if (EGifCloseFile(gif, &close_err) != GIF_OK && r == 0) {
      r = -1;
      err = close_err;
    }
  }
  GifFreeMapObject(map);
  destroy_bitmap(canvas);
  if (r != 0) {
    kav_msg("can't write %s : %s\n", name, err ? GifErrorString(err) : "out of memory");
    out->clear();
  }
  return r;
}
