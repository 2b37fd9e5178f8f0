/*
** gif.cpp -- one direction as an animated GIF89a through giflib, made in
** memory: the frames on the animation's box with the PNG's colours at 8
** bits, one transparent index standing for every index the PNG shows clear.
** Each frame is only the rectangle that differs from what a viewer shows
** (the clear screen, before the first), identical neighbours are one frame
** shown longer, and
** the palette holds only the colours the direction uses.
*/
#include <gif_lib.h>
#include <string.h>
#include <algorithm>
#include "export/export.h"
#include "msg/msg.h"
#include "render/render.h"

enum { GIF_DELAY_MAX = 65535 };
enum { GIF_CODE_MAX = 4095, GIF_TABLE_SIZE = 1 << 14 };  /* the encoder starts again at 4095 codes */

int render_gif_delay(int fps) { return (200 + fps) / (2 * fps); }  /* 100 / fps, rounded */

typedef std::vector<GifPixelType> GIF_PIXELS;

struct GIF_RECT_S {  /* x0 <= x < x1, y0 <= y < y1; empty when x0 >= x1 */
  int x0, y0, x1, y1;
};

/* What the writer keeps between frames, every picture in written indexes. */
struct GIF_OUT_S {
  GifFileType *gif;
  ColorMapObject *maps[9];  /* the palette in 2, 4 ... 256 entries; up to maps[bits] */
  int bits;
  int w, h, clear;     /* the screen, and the transparent index */
  int written;         /* frames written */
  GIF_PIXELS shown;    /* what a viewer shows before `waiting`, after the disposal */
  GIF_PIXELS waiting;  /* the frame not written yet: its neighbour may repeat it */
  int waiting_delay;
  GIF_PIXELS as_is, as_clear;  /* a frame's rectangle, and the same with the pixels that stay
                                  as shown clear: either may be written for those */
  GIF_PIXELS chosen;           /* what is written */
  std::vector<int> table;      /* choose_matching's model of the encoder's table */
};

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

static void rect_add(GIF_RECT_S *r, int x0, int y0, int x1, int y1) {
  if (r->x0 >= r->x1) {
    *r = {x0, y0, x1, y1};
    return;
  }
  if (x0 < r->x0) r->x0 = x0;
  if (y0 < r->y0) r->y0 = y0;
  if (x1 > r->x1) r->x1 = x1;
  if (y1 > r->y1) r->y1 = y1;
}

/* The smallest rectangle holding every pixel where a and b differ. */
static GIF_RECT_S differing(const GIF_PIXELS &a, const GIF_PIXELS &b, int w, int h) {
  GIF_RECT_S r = {0, 0, 0, 0};
  for (int y = 0; y < h; y++) {
    const GifPixelType *p = &a[(size_t)y * w], *q = &b[(size_t)y * w];
    if (memcmp(p, q, (size_t)w) == 0) continue;
    int x0 = 0, x1 = w;
    while (p[x0] == q[x0]) x0++;
    while (p[x1 - 1] == q[x1 - 1]) x1--;
    rect_add(&r, x0, y, x1, y + 1);
  }
  return r;
}

/* The smallest rectangle holding every pixel seen in `from` and clear in `to`:
   what the frame showing `from` must clear when it goes. */
static GIF_RECT_S clearing(const GIF_PIXELS &from, const GIF_PIXELS &to, int w, int h, int clear) {
  GIF_RECT_S r = {0, 0, 0, 0};
  for (int y = 0; y < h; y++) {
    const GifPixelType *p = &from[(size_t)y * w], *q = &to[(size_t)y * w];
    int x0 = -1, x1 = -1;
    for (int x = 0; x < w; x++)
      if (p[x] != clear && q[x] == clear) {
        if (x0 < 0) x0 = x;
        x1 = x + 1;
      }
    if (x0 >= 0) rect_add(&r, x0, y, x1, y + 1);
  }
  return r;
}

/* The fewest bits of code size that hold every pixel: a frame of few
   colours encodes with shorter codes than the screen's palette needs. */
static int bits_for(const GifPixelType *px, size_t n, int most) {
  GifPixelType top = 0;
  for (size_t i = 0; i < n; i++) top = px[i] > top ? px[i] : top;
  int bits = 1;
  while (bits < most && (1 << bits) <= top) bits++;
  return bits;
}

/* Pixels of w x h, row by row, through giflib's encoder, at the code size
   of `map` (the screen's palette stays what the file says). */
static int put_pixels(GifFileType *gif, const ColorMapObject *map, GifPixelType *px, int x,
                      int y, int w, int h) {
  ColorMapObject *screen = gif->SColorMap;
  gif->SColorMap = (ColorMapObject *)map;  /* giflib takes the code size from it */
  int r = EGifPutImageDesc(gif, x, y, w, h, false, NULL) == GIF_OK ? 0 : -1;
  for (int row = 0; row < h && r == 0; row++)
    if (EGifPutLine(gif, px + (size_t)row * w, w) != GIF_OK) r = -1;
  gif->SColorMap = screen;
  return r;
}

/* Non-zero when the model's table holds `string` followed by `pixel`. */
static int known(const std::vector<int> &table, int string, int pixel) {
  unsigned key = (unsigned)string << 8 | pixel;
  for (unsigned h = (key * 2654435761u) >> 18;; h = (h + 1) & (GIF_TABLE_SIZE - 1)) {
    if (table[2 * h] == 0) return 0;
    if (table[2 * h] == (int)key + 1) return 1;
  }
}

/* chosen: each pixel that stays as shown written clear or as it is (when
   its index is below `below`), whichever continues the string the encoder
   is matching (else the one the next pixel can continue, else clear), as
   far as a model of the encoder's table tells. */
static void choose_matching(GIF_OUT_S *o, int n, int below) {
  const int first = (1 << (o->bits < 2 ? 2 : o->bits)) + 2;
  std::vector<int> &table = o->table;  /* (string << 8 | pixel) + 1 -> code + 1, open addressing */
  table.assign(GIF_TABLE_SIZE * 2, 0);
  int next = first, string = -1;
  for (int i = 0; i < n; i++) {
    GifPixelType a = o->as_clear[i], b = o->as_is[i] < below ? o->as_is[i] : a, c = a;
    int code = -1;
    if (string < 0) {
      code = c;
    } else {
      GifPixelType tries[2] = {a, b};
      for (int t = 0; t < (a == b ? 1 : 2) && code < 0; t++) {
        unsigned key = (unsigned)string << 8 | tries[t];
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
      c = a;
      if (a != b && i + 1 < n && !known(table, a, o->as_clear[i + 1]) &&
          !known(table, a, o->as_is[i + 1]) &&
          (known(table, b, o->as_clear[i + 1]) || known(table, b, o->as_is[i + 1])))
        c = b;  /* the one that the next pixel can continue */
      unsigned key = (unsigned)string << 8 | c;
      unsigned h = (key * 2654435761u) >> 18;
      while (table[2 * h]) h = (h + 1) & (GIF_TABLE_SIZE - 1);
      table[2 * h] = (int)key + 1, table[2 * h + 1] = next + 1;
      if (++next >= GIF_CODE_MAX) {
        table.assign(GIF_TABLE_SIZE * 2, 0);
        next = first;
      }
      code = c;
    }
    o->chosen[i] = c;
    string = code;
  }
}

/* The waiting frame, followed by `next`: the rectangle that differs from
   what is shown (the clear screen before the first), grown to what `next`
   needs cleared, in which case it is disposed to the background; its pixels that
   stay as shown written as choose_matching says. */
static int put_waiting(GIF_OUT_S *o, const GIF_PIXELS &next) {
  int w = o->w, h = o->h;
  GIF_RECT_S r = differing(o->shown, o->waiting, w, h);  /* the first: what is not clear */
  GIF_RECT_S gone = clearing(o->waiting, next, w, h, o->clear);
  int disposal = gone.x0 < gone.x1 ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
  if (disposal == DISPOSE_BACKGROUND) rect_add(&r, gone.x0, gone.y0, gone.x1, gone.y1);
  if (r.x0 >= r.x1) r = {0, 0, 1, 1};  /* only clearing: one pixel left as it is */
  int rw = r.x1 - r.x0, rh = r.y1 - r.y0, kept = 0;
  o->as_is.resize((size_t)rw * rh);
  o->as_clear.resize((size_t)rw * rh);
  o->chosen.resize((size_t)rw * rh);
  for (int y = 0; y < rh; y++) {
    size_t at = (size_t)(r.y0 + y) * w + r.x0, to = (size_t)y * rw;
    for (int x = 0; x < rw; x++) {
      GifPixelType c = o->waiting[at + x], gap = (GifPixelType)o->clear;
      int same = c != gap && c == o->shown[at + x];
      o->as_clear[to + x] = same ? gap : c;
      o->as_is[to + x] = c;
      kept |= same;
    }
  }
  /* a pixel written as it is never lengthens the codes the others need */
  if (kept) choose_matching(o, rw * rh, 1 << bits_for(o->as_clear.data(), (size_t)rw * rh, o->bits));
  GifPixelType *px = kept ? o->chosen.data() : o->as_is.data();  /* nothing to choose */
  GraphicsControlBlock gcb;
  gcb.DisposalMode = disposal;
  gcb.UserInputFlag = false;
  gcb.DelayTime = o->waiting_delay;
  gcb.TransparentColor = o->clear;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(o->gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK ||
      put_pixels(o->gif, o->maps[bits_for(px, (size_t)rw * rh, o->bits)], px, r.x0, r.y0, rw,
                 rh) != 0)
    return -1;
  for (int y = r.y0; y < r.y1; y++) {
    GifPixelType *row = &o->shown[(size_t)y * w];
    if (disposal == DISPOSE_BACKGROUND)
      memset(row + r.x0, o->clear, (size_t)rw);
    else
      memcpy(row + r.x0, &o->waiting[(size_t)y * w + r.x0], (size_t)rw);
  }
  o->written++;
  return 0;
}

/* Frame f of the direction on the canvas (background when it has no
   picture), enlarged into `big` when that is another bitmap. */
static void draw_frame(const BAM_ANIMATION_S *bam, int dir, int f, BITMAP *canvas, BITMAP *big,
                       int bg) {
  if (export_frame_canvas(bam, dir, f, canvas, bg) != 0) clear_to_color(canvas, bg);
  if (big != canvas) stretch_blit(canvas, big, 0, 0, canvas->w, canvas->h, 0, 0, big->w, big->h);
}

/* `bmp` in written indexes. */
static void take_pixels(BITMAP *bmp, const GifPixelType index[256], GIF_PIXELS *px) {
  px->resize((size_t)bmp->w * bmp->h);
  for (int y = 0; y < bmp->h; y++) {
    const unsigned char *src = bmp->line[y];
    GifPixelType *dst = &(*px)[(size_t)y * bmp->w];
    for (int x = 0; x < bmp->w; x++) dst[x] = index[src[x]];
  }
}

/* Every frame of the direction, each held back until the next is known;
   the first follows the last, as the GIF loops. */
static int put_frames(GIF_OUT_S *o, const BAM_ANIMATION_S *bam, int dir, BITMAP *canvas,
                      int bg, int scale, const GifPixelType index[256], int delay) {
  int frames = bam->anim->dirs[dir].frame_count, r = 0;
  if (frames <= 0) return 0;  /* a GIF of no images */
  BITMAP *big = scale > 1 ? render_bitmap(8, (int64_t)canvas->w * scale, (int64_t)canvas->h * scale)
                          : canvas;
  if (!big) return -1;
  GIF_PIXELS frame;
  o->shown.assign((size_t)o->w * o->h, (GifPixelType)o->clear);
  for (int f = 0; f < frames && r == 0; f++) {
    draw_frame(bam, dir, f, canvas, big, bg);
    take_pixels(big, index, &frame);
    if (f > 0 && frame == o->waiting && o->waiting_delay + delay <= GIF_DELAY_MAX) {
      o->waiting_delay += delay;
      continue;
    }
    if (f > 0) r = put_waiting(o, frame);
    o->waiting.swap(frame);
    o->waiting_delay = delay;
  }
  if (r == 0) {
    draw_frame(bam, dir, 0, canvas, big, bg);
    take_pixels(big, index, &frame);
    r = put_waiting(o, frame);
  }
  if (big != canvas) destroy_bitmap(big);
  return r;
}

/* The colours the direction shows, each once, the transparent one first
   and the rest from the most pixels written to the fewest (pixels that
   differ from the frame before, then all), so that frames of few colours
   encode with short codes; index[] takes each entry of the file to
   its place (every clear entry to the transparent one). How many there are. */
static int used_colours(const BAM_ANIMATION_S *bam, int dir, BITMAP *canvas, int bg,
                        const unsigned char clear[256], GifColorType colours[256],
                        GifPixelType index[256]) {
  int clear_as = transparent_index(clear, bg);
  int64_t count[256] = {0};  /* pixels that differ from the frame before << 32, + all pixels */
  std::vector<unsigned char> before((size_t)canvas->w * canvas->h, 0);
  for (int f = 0; f < bam->anim->dirs[dir].frame_count; f++) {
    draw_frame(bam, dir, f, canvas, canvas, bg);
    unsigned char here[256] = {0};
    for (int y = 0; y < canvas->h; y++)
      for (int x = 0; x < canvas->w; x++) {
        unsigned char c = canvas->line[y][x], &b = before[(size_t)y * canvas->w + x];
        if (f == 0 || c != b) here[c] = 1;
        count[c] += f == 0 || c != b ? 1 + ((int64_t)1 << 24) : 1;
        b = c;
      }
    for (int i = 0; i < 256; i++) count[i] += (int64_t)here[i] << 48;
  }
  GifColorType seen[256] = {};  /* seen[0], the transparent one, goes out black */
  int64_t pixels[256] = {0};
  int place[256] = {0}, n = 1;  /* place 0: the transparent one, never shared */
  for (int i = 0; i < 256; i++) {
    if (!count[i] || clear[i] || i == clear_as) continue;
    GifColorType c;
    c.Red = (GifByteType)bam_8bit(bam->pal[i].r);
    c.Green = (GifByteType)bam_8bit(bam->pal[i].g);
    c.Blue = (GifByteType)bam_8bit(bam->pal[i].b);
    int k = 1;
    while (k < n && memcmp(&seen[k], &c, sizeof c) != 0) k++;
    if (k == n) seen[n++] = c;
    place[i] = k;
    pixels[k] += count[i];
  }
  int order[256], rank[256];
  for (int k = 0; k < n; k++) order[k] = k;
  std::stable_sort(order + 1, order + n, [&](int p, int q) { return pixels[p] > pixels[q]; });
  memset(colours, 0, 256 * sizeof *colours);
  for (int k = 0; k < n; k++) {
    rank[order[k]] = k;
    colours[k] = seen[order[k]];
  }
  for (int i = 0; i < 256; i++) index[i] = (GifPixelType)(clear[i] ? 0 : rank[place[i]]);
  return n;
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
  BITMAP *canvas = render_bitmap(8, a->w, a->h);
  if (!canvas) {
    kav_msg("can't write %s : no memory for a picture of %d x %d\n", msg_name(name).c_str(), a->w, a->h);
    return -1;
  }
  GifPixelType index[256];
  GifColorType colours[256];
  GIF_OUT_S o;
  o.w = a->w * scale;
  o.h = a->h * scale;
  o.clear = 0;
  o.written = 0;
  int n = used_colours(bam, dir, canvas, bg, clear, colours, index), ok = 1;
  for (o.bits = 1; (1 << o.bits) < n; o.bits++) {}
  for (int b = 1; b <= 8; b++) {
    o.maps[b] = b <= o.bits ? GifMakeMapObject(1 << b, colours) : NULL;
    if (b <= o.bits && !o.maps[b]) ok = 0;
  }
  int err = 0;
  o.gif = ok ? EGifOpen(out, put_bytes, &err) : NULL;
  int r = -1;
  if (o.gif) {
    EGifSetGifVersion(o.gif, true);
    r = EGifPutScreenDesc(o.gif, o.w, o.h, o.bits, o.clear, o.maps[o.bits]) == GIF_OK &&
                put_loop(o.gif) == 0 &&
                put_frames(&o, bam, dir, canvas, bg, scale, index, render_gif_delay(fps)) == 0
            ? 0 : -1;
    if (r != 0) err = o.gif->Error;
    int close_err = 0;
    if (EGifCloseFile(o.gif, &close_err) != GIF_OK && r == 0) {
      r = -1;
      err = close_err;
    }
  }
  for (int b = 1; b <= 8; b++) GifFreeMapObject(o.maps[b]);
  destroy_bitmap(canvas);
  if (r != 0) {
    kav_msg("can't write %s : %s\n", msg_name(name).c_str(), err ? GifErrorString(err) : "out of memory");
    out->clear();
  }
  return r;
}
