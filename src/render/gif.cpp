/*
** gif.cpp -- one direction as an animated GIF89a through giflib, made in
** memory: the frames on the animation's box with the PNG's colours at 8
** bits, one transparent index standing for every index the PNG shows clear.
** Each frame is only the rectangle that differs from what a viewer shows
** (the clear screen, before the first), identical neighbours are one frame
** shown longer, and the palette holds only the colours the direction uses.
** The frames are read from their pictures (gif_frames.cpp): what the writer
** holds is rows of the screen and the rectangle written.
*/
#include <gif_lib.h>
#include <string.h>
#include <algorithm>
#include "export/export.h"
#include "msg/msg.h"
#include "render/render_steps.h"

enum { GIF_DELAY_MAX = 65535 };
enum { GIF_CODE_MAX = 4095, GIF_TABLE_SIZE = 1 << 14 };  /* the encoder starts again at 4095 codes */

int render_gif_delay(int fps) { return (200 + fps) / (2 * fps); }  /* 100 / fps, rounded */

typedef std::vector<GifPixelType> GIF_PIXELS;

struct GIF_MODEL_S {          /* choose_row's model of the encoder's string table */
  std::vector<int> table;     /* (string << 8 | pixel) + 1 -> code + 1, open addressing */
  std::vector<int> filled;    /* its slots in use, emptied one by one */
  int first, next, string;    /* the first free code, the next, the string matched (-1: none) */
};

/* What the writer keeps between frames. */
struct GIF_OUT_S {
  GifFileType *gif;
  ColorMapObject *maps[9];  /* the palette in 2, 4 ... 256 entries; up to maps[bits] */
  int bits;
  int w, h, scale;     /* the screen, `scale` times the box */
  RENDER_GIF_FRAMES_S frames;  /* the direction's, and what a viewer shows */
  int written;         /* frames written */
  int waiting;         /* the frame not written yet: its neighbour may repeat it */
  int waiting_delay;
  GIF_PIXELS as_clear, as_is;  /* the rectangle written, in box pixels: as it is, and with the
                                  pixels that stay as shown clear (either may be written for those) */
  GIF_PIXELS wide_clear, wide_is, chosen;  /* rows of the screen */
  GIF_MODEL_S model;
};

/* giflib's output routine: append to the byte vector. */
static int put_bytes(GifFileType *gif, const GifByteType *bytes, int n) {
  std::vector<unsigned char> *out = (std::vector<unsigned char> *)gif->UserData;
  out->insert(out->end(), bytes, bytes + n);
  return n;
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

/* The fewest bits of code size that hold pixels up to `top`: a frame of
   few colours encodes with shorter codes than the screen's palette needs. */
static int bits_for(int top, int most) {
  int bits = 1;
  while (bits < most && (1 << bits) <= top) bits++;
  return bits;
}

/* Non-zero when the model's table holds `string` followed by `pixel`. */
static int known(const std::vector<int> &table, int string, int pixel) {
  unsigned key = (unsigned)string << 8 | pixel;
  for (unsigned h = (key * 2654435761u) >> 18;; h = (h + 1) & (GIF_TABLE_SIZE - 1)) {
    if (table[2 * h] == 0) return 0;
    if (table[2 * h] == (int)key + 1) return 1;
  }
}

/* The model's table as the encoder's starts: no strings. Only the slots
   filled are emptied, so that a small image costs little. */
static void model_restart(GIF_MODEL_S *m) {
  for (int h : m->filled) m->table[2 * h] = 0;
  m->filled.clear();
  m->next = m->first;
}

/* One row of an image's pixels that stay as shown, each written clear or
   as it is (when its index is below `below`), whichever continues the
   string the encoder is matching (else the one the next pixel can
   continue, else clear), as far as the model tells. `ahead` is the pixel
   after the row, clear and as it is, or null after the image's last. */
static void choose_row(GIF_MODEL_S *m, const GifPixelType *as_clear, const GifPixelType *as_is,
                       int n, const GifPixelType *ahead, int below, GifPixelType *chosen) {
  std::vector<int> &table = m->table;
  for (int i = 0; i < n; i++) {
    GifPixelType a = as_clear[i], b = as_is[i] < below ? as_is[i] : a, c = a;
    int code = -1;
    if (m->string < 0) {
      code = c;
    } else {
      GifPixelType tries[2] = {a, b};
      for (int t = 0; t < (a == b ? 1 : 2) && code < 0; t++) {
        unsigned key = (unsigned)m->string << 8 | tries[t];
        for (unsigned h = (key * 2654435761u) >> 18;; h = (h + 1) & (GIF_TABLE_SIZE - 1)) {
          int k = table[2 * h];
          if (k == 0) break;
          if (k == (int)key + 1) {
            code = table[2 * h + 1] - 1, c = tries[t];
            break;
          }
        }
      }
    }
    if (code < 0) {  /* the string ends: it grows the table, and this pixel starts the next */
      int more = i + 1 < n || ahead;
      GifPixelType next_clear = i + 1 < n ? as_clear[i + 1] : more ? ahead[0] : 0;
      GifPixelType next_is = i + 1 < n ? as_is[i + 1] : more ? ahead[1] : 0;
      c = a;
      if (a != b && more && !known(table, a, next_clear) && !known(table, a, next_is) &&
          (known(table, b, next_clear) || known(table, b, next_is)))
        c = b;  /* the one that the next pixel can continue */
      unsigned key = (unsigned)m->string << 8 | c;
      unsigned h = (key * 2654435761u) >> 18;
      while (table[2 * h]) h = (h + 1) & (GIF_TABLE_SIZE - 1);
      table[2 * h] = (int)key + 1, table[2 * h + 1] = m->next + 1;
      m->filled.push_back((int)h);
      if (++m->next >= GIF_CODE_MAX) model_restart(m);
      code = c;
    }
    chosen[i] = c;
    m->string = code;
  }
}

/* Box pixels enlarged `k` times, for screen columns sx0 <= sx < sx1
   (px[0] is box column sx0 / k). */
static void widen(const GifPixelType *px, int k, int sx0, int sx1, GifPixelType *out) {
  for (int sx = sx0; sx < sx1;) {
    int end = std::min((sx / k + 1) * k, sx1);
    memset(out + (sx - sx0), px[sx / k - sx0 / k], (size_t)(end - sx));
    sx = end;
  }
}

/* The screen rectangle r through giflib's encoder, row by row, at the
   code size of `map` (the screen's palette stays what the file says), from
   the box rows in o->as_clear and o->as_is; with `below` > 0, its pixels
   that stay as shown as choose_row says. */
static int put_pixels(GIF_OUT_S *o, const ColorMapObject *map, const RENDER_RECT_S &r, int below) {
  int k = o->scale, rw = r.x1 - r.x0, bw = (r.x1 - 1) / k + 1 - r.x0 / k, widened = -1;
  ColorMapObject *screen = o->gif->SColorMap;
  o->gif->SColorMap = (ColorMapObject *)map;  /* giflib takes the code size from it */
  int res = EGifPutImageDesc(o->gif, r.x0, r.y0, rw, r.y1 - r.y0, false, NULL) == GIF_OK ? 0 : -1;
  if (below > 0) {
    o->model.string = -1;
    model_restart(&o->model);
  }
  GifPixelType *px = o->chosen.data();
  for (int sy = r.y0; sy < r.y1 && res == 0; sy++) {
    int by = sy / k - r.y0 / k;  /* the box row, shown k times */
    const GifPixelType *as_clear = &o->as_clear[(size_t)by * bw], *as_is = &o->as_is[(size_t)by * bw];
    if (k > 1 && by != widened) {
      widen(as_clear, k, r.x0, r.x1, o->wide_clear.data());
      widen(as_is, k, r.x0, r.x1, o->wide_is.data());
      widened = by;
    }
    if (k > 1) as_clear = o->wide_clear.data(), as_is = o->wide_is.data();
    if (below > 0) {
      size_t next = (size_t)((sy + 1) / k - r.y0 / k) * bw;  /* the next row's first pixel */
      GifPixelType ahead[2] = {0, 0};
      if (sy + 1 < r.y1) ahead[0] = o->as_clear[next], ahead[1] = o->as_is[next];
      choose_row(&o->model, as_clear, as_is, rw, sy + 1 < r.y1 ? ahead : NULL, below, px);
    } else {
      memcpy(px, as_is, (size_t)rw);  /* giflib may mask the row in place */
    }
    if (EGifPutLine(o->gif, px, rw) != GIF_OK) res = -1;
  }
  o->gif->SColorMap = screen;
  return res;
}

/* The waiting frame, followed by one whose clearing is `gone`: the
   rectangle that differs from what is shown (the clear screen before the
   first), grown to `gone`, in which case it is disposed to the
   background; its pixels that stay as shown written as choose_row says. */
static int put_waiting(GIF_OUT_S *o, const RENDER_RECT_S &gone) {
  int k = o->scale;
  RENDER_RECT_S r = render_gif_differing(&o->frames, o->waiting);  /* the first: what is not clear */
  int disposal = render_rect_empty(gone) ? DISPOSE_DO_NOT : DISPOSE_BACKGROUND;
  if (disposal == DISPOSE_BACKGROUND) render_rect_add(&r, gone);
  RENDER_RECT_S screen = {r.x0 * k, r.y0 * k, r.x1 * k, r.y1 * k};
  if (render_rect_empty(r)) screen = {0, 0, 1, 1};  /* only clearing: one pixel left as it is */
  int top = 0, kept = 0, bx0 = screen.x0 / k, bx1 = (screen.x1 - 1) / k + 1;
  int by0 = screen.y0 / k, by1 = (screen.y1 - 1) / k + 1;
  size_t bw = (size_t)(bx1 - bx0);
  o->as_clear.resize(bw * (size_t)(by1 - by0));
  o->as_is.resize(o->as_clear.size());
  for (int y = by0; y < by1; y++)
    kept |= render_gif_pair_row(&o->frames, o->waiting, y, bx0, bx1, &o->as_clear[(y - by0) * bw],
                                &o->as_is[(y - by0) * bw], &top);
  /* a pixel written as it is never lengthens the codes the others need:
     the code size of the pixels with those clear is that of what is written */
  int bits = bits_for(top, o->bits);
  GraphicsControlBlock gcb;
  gcb.DisposalMode = disposal;
  gcb.UserInputFlag = false;
  gcb.DelayTime = o->waiting_delay;
  gcb.TransparentColor = o->frames.clear;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(o->gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK ||
      put_pixels(o, o->maps[bits], screen, kept ? 1 << bits : 0) != 0)
    return -1;
  o->frames.shown = o->waiting;
  o->frames.gap = disposal == DISPOSE_BACKGROUND ? r : RENDER_RECT_S{0, 0, 0, 0};
  o->written++;
  return 0;
}

/* Every frame of the direction, each held back until the next is known;
   the first follows the last, as the GIF loops. */
static int put_frames(GIF_OUT_S *o, int delay) {
  int frames = (int)o->frames.frames.size(), r = 0;
  if (frames <= 0) return 0;  /* a GIF of no images */
  /* the enlarged screen is refused where no bitmap of it could be made,
     as for the enlarged still images */
  if (o->scale > 1 && !bam_bitmap_fits(8, o->w, o->h)) return -1;
  RENDER_RECT_S gone;
  for (int f = 0; f < frames && r == 0; f++) {
    if (f > 0) {
      int same = render_gif_compare(&o->frames, o->waiting, f, &gone);
      if (same && o->waiting_delay + delay <= GIF_DELAY_MAX) {
        o->waiting_delay += delay;
        continue;
      }
      r = put_waiting(o, gone);
    }
    o->waiting = f;
    o->waiting_delay = delay;
  }
  if (r == 0) {
    render_gif_compare(&o->frames, o->waiting, 0, &gone);
    r = put_waiting(o, gone);
  }
  return r;
}

int render_gif_encode(const BAM_ANIMATION_S *bam, int dir, const unsigned char clear[256],
                      int bg, int scale, int fps, const char *name,
                      std::vector<unsigned char> *out) {
  const BAM_ANIM_S *a = bam->anim;
  out->clear();
  if ((int64_t)a->w * scale > RENDER_GIF_SIDE_MAX || (int64_t)a->h * scale > RENDER_GIF_SIDE_MAX) {
    kav_msg("can't write %s : a GIF is at most %d pixels a side, this one would be %lld x %lld\n",
            msg_name(name).c_str(), RENDER_GIF_SIDE_MAX, (long long)a->w * scale, (long long)a->h * scale);
    return -1;
  }
  /* refused as every writer refuses a box no picture can be made of */
  if (!bam_bitmap_fits(8, a->w, a->h)) {
    kav_msg("can't write %s : no memory for a picture of %d x %d\n", msg_name(name).c_str(), a->w, a->h);
    return -1;
  }
  GIF_OUT_S o;
  o.w = a->w * scale;
  o.h = a->h * scale;
  o.scale = scale;
  o.written = 0;
  render_gif_frames(bam, dir, bg, &o.frames);
  o.wide_clear.resize((size_t)std::max(o.w, 1));
  o.wide_is.resize(o.wide_clear.size());
  o.chosen.resize(o.wide_clear.size());
  unsigned char rgb[256][3];
  GifColorType colours[256];
  int n = render_gif_colours(&o.frames, bam, clear, rgb), ok = 1;
  for (int k = 0; k < 256; k++) colours[k] = {rgb[k][0], rgb[k][1], rgb[k][2]};
  for (o.bits = 1; (1 << o.bits) < n; o.bits++) {}
  o.model.table.assign(GIF_TABLE_SIZE * 2, 0);
  o.model.first = (1 << (o.bits < 2 ? 2 : o.bits)) + 2;
  for (int b = 1; b <= 8; b++) {
    o.maps[b] = b <= o.bits ? GifMakeMapObject(1 << b, colours) : NULL;
    if (b <= o.bits && !o.maps[b]) ok = 0;
  }
  int err = 0;
  o.gif = ok ? EGifOpen(out, put_bytes, &err) : NULL;
  int r = -1;
  if (o.gif) {
    EGifSetGifVersion(o.gif, true);
    r = EGifPutScreenDesc(o.gif, o.w, o.h, o.bits, o.frames.clear, o.maps[o.bits]) == GIF_OK &&
                put_loop(o.gif) == 0 && put_frames(&o, render_gif_delay(fps)) == 0
            ? 0 : -1;
    if (r != 0) err = o.gif->Error;
    int close_err = 0;
    if (EGifCloseFile(o.gif, &close_err) != GIF_OK && r == 0) {
      r = -1;
      err = close_err;
    }
  }
  for (int b = 1; b <= 8; b++) GifFreeMapObject(o.maps[b]);
  if (r != 0) {
    kav_msg("can't write %s : %s\n", msg_name(name).c_str(), err ? GifErrorString(err) : "out of memory");
    out->clear();
  }
  return r;
}
