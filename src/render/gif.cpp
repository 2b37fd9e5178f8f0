/*
** gif.cpp -- one direction as an animated GIF89a through giflib, made in
** memory: the frames on the animation's box with the PNG's colours at 8
** bits, one transparent index standing for every index the PNG shows clear.
** Each frame is only the rectangle that differs from what a viewer shows
** (the clear screen, before the first), identical neighbours are one frame
** shown longer, and the palette holds only the colours the direction uses.
** No frame is drawn whole: each row needed is read from the frame's picture,
** and what a viewer shows is one frame with one rectangle cleared, so the
** memory taken is a few rows, whatever the box.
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

struct GIF_FRAME_S {   /* a frame on the box, as a blit of its picture draws it */
  const BITMAP *pic;   /* null: the background alone */
  int dx, dy;          /* where the picture's top-left corner lands */
  GIF_RECT_S seen;     /* the part of the box the picture covers; empty for none */
};

struct GIF_MODEL_S {          /* choose_row's model of the encoder's string table */
  std::vector<int> table;     /* (string << 8 | pixel) + 1 -> code + 1, open addressing */
  std::vector<int> filled;    /* its slots in use, emptied one by one */
  int first, next, string;    /* the first free code, the next, the string matched (-1: none) */
};

/* What the writer keeps between frames. Positions are on the box (before
   the enlargement) but where they say "screen". */
struct GIF_OUT_S {
  GifFileType *gif;
  ColorMapObject *maps[9];  /* the palette in 2, 4 ... 256 entries; up to maps[bits] */
  int bits;
  int w, h, clear;     /* the screen, and the transparent index */
  int box_w, box_h, scale, bg;
  GifPixelType index[256];  /* the written index of each of the file's */
  std::vector<GIF_FRAME_S> frames;  /* the direction's */
  int written;         /* frames written */
  int shown;           /* what a viewer shows before `waiting`: this frame (-1: none, all
                          clear) with `gap` cleared */
  GIF_RECT_S gap;
  int waiting;         /* the frame not written yet: its neighbour may repeat it */
  int waiting_delay;
  GIF_PIXELS row_a, row_b, row_c, row_d;     /* rows of the box */
  GIF_PIXELS as_clear, as_is;  /* the rectangle written, in box pixels: as it is, and with the
                                  pixels that stay as shown clear (either may be written for those) */
  GIF_PIXELS wide_clear, wide_is, chosen;     /* rows of the screen */
  GIF_MODEL_S model;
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

static int rect_empty(const GIF_RECT_S &r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

/* r grown to hold s too. */
static void rect_add(GIF_RECT_S *r, const GIF_RECT_S &s) {
  if (rect_empty(s)) return;
  if (rect_empty(*r)) {
    *r = s;
    return;
  }
  r->x0 = std::min(r->x0, s.x0);
  r->y0 = std::min(r->y0, s.y0);
  r->x1 = std::max(r->x1, s.x1);
  r->y1 = std::max(r->y1, s.y1);
}

/* Each frame of the direction as export_frame_canvas draws it: the
   background, and over it the picture blitted at its place, clipped. */
static void take_frames(const BAM_ANIMATION_S *bam, int dir, std::vector<GIF_FRAME_S> *out) {
  const BAM_ANIM_S *a = bam->anim;
  out->clear();
  for (int f = 0; f < a->dirs[dir].frame_count; f++) {
    const BAM_FRAME_S *fr = bam_frame_at(bam, dir, f);
    GIF_FRAME_S g = {bam_frame_bitmap(bam, fr), 0, 0, {0, 0, 0, 0}};
    if (g.pic) {
      g.dx = fr->x_off - a->x_min;
      g.dy = fr->y_off - a->y_min;
      GIF_RECT_S s = {std::max(g.dx, 0), std::max(g.dy, 0),
                      std::min(g.dx + std::min(fr->w, g.pic->w), a->w),
                      std::min(g.dy + std::min(fr->h, g.pic->h), a->h)};
      if (!rect_empty(s)) g.seen = s;
    }
    out->push_back(g);
  }
}

/* Non-zero when the two frames draw the same, known without reading them. */
static int same_drawing(const GIF_FRAME_S *a, const GIF_FRAME_S *b) {
  if (rect_empty(a->seen) && rect_empty(b->seen)) return 1;
  return a->pic == b->pic && a->dx == b->dx && a->dy == b->dy &&
         memcmp(&a->seen, &b->seen, sizeof a->seen) == 0;
}

/* Row y of a frame for x0 <= x < x1 in the file's indexes: the picture's
   own row where it covers them all, else made in `room`. */
static const unsigned char *raw_row(const GIF_FRAME_S *fr, int bg, int y, int x0, int x1,
                                    unsigned char *room) {
  const GIF_RECT_S &s = fr->seen;
  int inside = y >= s.y0 && y < s.y1;
  if (inside && x0 >= s.x0 && x1 <= s.x1) return fr->pic->line[y - fr->dy] + (x0 - fr->dx);
  memset(room, bg, (size_t)(x1 - x0));
  int a = std::max(x0, s.x0), b = std::min(x1, s.x1);
  if (inside && a < b)
    memcpy(room + (a - x0), fr->pic->line[y - fr->dy] + (a - fr->dx), (size_t)(b - a));
  return room;
}

/* Whether frames a and b show the same picture; *gone gets the smallest
   rectangle holding every pixel seen in a and clear in b: what the frame
   showing a must clear when b follows. Outside both pictures both are the
   background, so only the rows and columns of the pictures are read. */
static int compare_frames(GIF_OUT_S *o, int a, int b, GIF_RECT_S *gone) {
  const GIF_FRAME_S *fa = &o->frames[a], *fb = &o->frames[b];
  *gone = {0, 0, 0, 0};
  if (same_drawing(fa, fb)) return 1;
  GIF_RECT_S u = {0, 0, 0, 0};
  rect_add(&u, fa->seen);
  rect_add(&u, fb->seen);
  int same = 1, n = u.x1 - u.x0;
  const GifPixelType *index = o->index, clear = (GifPixelType)o->clear;
  for (int y = u.y0; y < u.y1; y++) {
    const unsigned char *p = raw_row(fa, o->bg, y, u.x0, u.x1, o->row_a.data());
    const unsigned char *q = raw_row(fb, o->bg, y, u.x0, u.x1, o->row_b.data());
    if (memcmp(p, q, (size_t)n) == 0) continue;
    int x0 = -1, x1 = -1;
    for (int x = 0; x < n; x++) {
      GifPixelType s = index[p[x]], t = index[q[x]];
      same &= s == t;
      if (s != clear && t == clear) {
        if (x0 < 0) x0 = x;
        x1 = x + 1;
      }
    }
    if (x0 >= 0) rect_add(gone, {u.x0 + x0, y, u.x0 + x1, y + 1});
  }
  return same;
}

/* The smallest rectangle holding every pixel where frame f differs from
   what a viewer shows. */
static GIF_RECT_S differing(GIF_OUT_S *o, int f) {
  const GIF_FRAME_S *ff = &o->frames[f];
  GIF_RECT_S u = {0, 0, 0, 0}, r = {0, 0, 0, 0};
  if (o->shown >= 0) {
    rect_add(&u, o->frames[o->shown].seen);
    rect_add(&u, o->gap);
  } else if (o->index[o->bg] != o->clear) {
    u = {0, 0, o->box_w, o->box_h};  /* a clear screen: the background differs too */
  }
  rect_add(&u, ff->seen);
  const GifPixelType *index = o->index, clear = (GifPixelType)o->clear;
  int n = u.x1 - u.x0;
  for (int y = u.y0; y < u.y1; y++) {
    const unsigned char *q = raw_row(ff, o->bg, y, u.x0, u.x1, o->row_b.data()), *p = q;
    int g0 = 0, g1 = n;  /* columns g0 to g1 are shown clear */
    if (o->shown >= 0) {
      p = raw_row(&o->frames[o->shown], o->bg, y, u.x0, u.x1, o->row_a.data());
      g0 = g1 = n;
      if (y >= o->gap.y0 && y < o->gap.y1) {
        g0 = std::min(std::max(o->gap.x0 - u.x0, 0), n);
        g1 = std::min(std::max(o->gap.x1 - u.x0, g0), n);
      }
      if (g0 == g1 && memcmp(p, q, (size_t)n) == 0) continue;  /* a row of two pictures */
    }
    auto differs = [&](int x) {
      return (x >= g0 && x < g1 ? clear : index[p[x]]) != index[q[x]];
    };
    int x0 = 0, x1 = n;
    while (x0 < n && !differs(x0)) x0++;
    if (x0 == n) continue;
    while (!differs(x1 - 1)) x1--;
    rect_add(&r, {u.x0 + x0, y, u.x0 + x1, y + 1});
  }
  return r;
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

/* Row y of the box for x0 <= x < x1, in the waiting frame: as it is, and
   with the pixels that stay as shown clear (either may be written for
   those); *top grows to the largest of the latter. Non-zero when some
   pixel stays. */
static int pair_row(GIF_OUT_S *o, int y, int x0, int x1, GifPixelType *as_clear,
                    GifPixelType *as_is, int *top) {
  const GifPixelType *index = o->index, gap = (GifPixelType)o->clear;
  const unsigned char *w = raw_row(&o->frames[o->waiting], o->bg, y, x0, x1, o->row_c.data());
  const unsigned char *s = w;
  int n = x1 - x0, g0 = 0, g1 = n, kept = 0, most = *top;  /* columns g0 to g1 are shown clear */
  if (o->shown >= 0) {
    s = raw_row(&o->frames[o->shown], o->bg, y, x0, x1, o->row_d.data());
    g0 = g1 = n;
    if (y >= o->gap.y0 && y < o->gap.y1) {
      g0 = std::min(std::max(o->gap.x0 - x0, 0), n);
      g1 = std::min(std::max(o->gap.x1 - x0, g0), n);
    }
  }
  auto part = [&](int from, int to, int shown) {
    for (int x = from; x < to; x++) {
      GifPixelType c = index[w[x]];
      int same = shown && c != gap && c == index[s[x]];
      as_is[x] = c;
      as_clear[x] = same ? gap : c;
      kept |= same;
      most = std::max(most, (int)as_clear[x]);
    }
  };
  part(0, g0, 1);
  part(g0, g1, 0);
  part(g1, n, 1);
  *top = most;
  return kept;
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
static int put_pixels(GIF_OUT_S *o, const ColorMapObject *map, const GIF_RECT_S &r, int below) {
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
static int put_waiting(GIF_OUT_S *o, const GIF_RECT_S &gone) {
  int k = o->scale;
  GIF_RECT_S r = differing(o, o->waiting);  /* the first: what is not clear */
  int disposal = rect_empty(gone) ? DISPOSE_DO_NOT : DISPOSE_BACKGROUND;
  if (disposal == DISPOSE_BACKGROUND) rect_add(&r, gone);
  GIF_RECT_S screen = {r.x0 * k, r.y0 * k, r.x1 * k, r.y1 * k};
  if (rect_empty(r)) screen = {0, 0, 1, 1};  /* only clearing: one pixel left as it is */
  int top = 0, kept = 0, bx0 = screen.x0 / k, bx1 = (screen.x1 - 1) / k + 1;
  int by0 = screen.y0 / k, by1 = (screen.y1 - 1) / k + 1;
  size_t bw = (size_t)(bx1 - bx0);
  o->as_clear.resize(bw * (size_t)(by1 - by0));
  o->as_is.resize(o->as_clear.size());
  for (int y = by0; y < by1; y++)
    kept |= pair_row(o, y, bx0, bx1, &o->as_clear[(y - by0) * bw], &o->as_is[(y - by0) * bw], &top);
  /* a pixel written as it is never lengthens the codes the others need:
     the code size of the pixels with those clear is that of what is written */
  int bits = bits_for(top, o->bits);
  GraphicsControlBlock gcb;
  gcb.DisposalMode = disposal;
  gcb.UserInputFlag = false;
  gcb.DelayTime = o->waiting_delay;
  gcb.TransparentColor = o->clear;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(o->gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK ||
      put_pixels(o, o->maps[bits], screen, kept ? 1 << bits : 0) != 0)
    return -1;
  o->shown = o->waiting;
  o->gap = disposal == DISPOSE_BACKGROUND ? r : GIF_RECT_S{0, 0, 0, 0};
  o->written++;
  return 0;
}

/* Every frame of the direction, each held back until the next is known;
   the first follows the last, as the GIF loops. */
static int put_frames(GIF_OUT_S *o, int delay) {
  int frames = (int)o->frames.size(), r = 0;
  if (frames <= 0) return 0;  /* a GIF of no images */
  /* the enlarged screen is refused where no bitmap of it could be made,
     as for the enlarged still images */
  if (o->scale > 1 && !bam_bitmap_fits(8, o->w, o->h)) return -1;
  o->shown = -1;
  o->gap = {0, 0, 0, 0};
  GIF_RECT_S gone;
  for (int f = 0; f < frames && r == 0; f++) {
    if (f > 0) {
      int same = compare_frames(o, o->waiting, f, &gone);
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
    compare_frames(o, o->waiting, 0, &gone);
    r = put_waiting(o, gone);
  }
  return r;
}

/* How many of frame f's pixels hold each of the file's indexes: `all` of
   them, and `fresh` those that differ from frame f - 1 (all of the first). */
static void count_frame(GIF_OUT_S *o, int f, int64_t all[256], int64_t fresh[256]) {
  const GIF_FRAME_S *fr = &o->frames[f];
  const GIF_RECT_S &s = fr->seen;
  memset(all, 0, 256 * sizeof *all);
  uint32_t part[4][256] = {{0}};  /* four counters an index: rows of one index add fast */
  int64_t pending = 0, w = s.x1 - s.x0;
  for (int y = s.y0; y < s.y1; y++) {
    const unsigned char *row = fr->pic->line[y - fr->dy] + (s.x0 - fr->dx);
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      part[0][row[x]]++, part[1][row[x + 1]]++;
      part[2][row[x + 2]]++, part[3][row[x + 3]]++;
    }
    for (; x < w; x++) part[0][row[x]]++;
    pending += w;
    if (pending > (int64_t)1 << 31 || y + 1 == s.y1) {  /* before a counter could overflow */
      for (int i = 0; i < 256; i++)
        all[i] += (int64_t)part[0][i] + part[1][i] + part[2][i] + part[3][i];
      memset(part, 0, sizeof part);
      pending = 0;
    }
  }
  all[o->bg] += (int64_t)o->box_w * o->box_h - w * (s.y1 - s.y0);
  if (f == 0) {
    memcpy(fresh, all, 256 * sizeof *fresh);
    return;
  }
  memset(fresh, 0, 256 * sizeof *fresh);
  const GIF_FRAME_S *before = &o->frames[f - 1];
  if (same_drawing(fr, before)) return;
  GIF_RECT_S u = {0, 0, 0, 0};  /* outside both pictures, both are the background */
  rect_add(&u, s);
  rect_add(&u, before->seen);
  int n = u.x1 - u.x0;
  for (int y = u.y0; y < u.y1; y++) {
    const unsigned char *p = raw_row(fr, o->bg, y, u.x0, u.x1, o->row_a.data());
    const unsigned char *q = raw_row(before, o->bg, y, u.x0, u.x1, o->row_b.data());
    if (memcmp(p, q, (size_t)n) == 0) continue;
    for (int x = 0; x < n; x++)
      if (p[x] != q[x]) fresh[p[x]]++;
  }
}

/* The colours the direction shows, each once, the transparent one first
   and the rest from the most pixels written to the fewest (pixels that
   differ from the frame before, then all), so that frames of few colours
   encode with short codes; o->index takes each entry of the file to its
   place (every clear entry to the transparent one). How many there are. */
static int used_colours(GIF_OUT_S *o, const BAM_ANIMATION_S *bam, const unsigned char clear[256],
                        GifColorType colours[256]) {
  int clear_as = transparent_index(clear, o->bg);
  /* frames with the index among the fresh << 48, + fresh pixels << 24, + all pixels */
  int64_t count[256] = {0}, all[256], fresh[256];
  for (int f = 0; f < (int)o->frames.size(); f++) {
    count_frame(o, f, all, fresh);
    for (int i = 0; i < 256; i++)
      count[i] += all[i] + (fresh[i] << 24) + ((int64_t)(fresh[i] > 0) << 48);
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
  for (int i = 0; i < 256; i++) o->index[i] = (GifPixelType)(clear[i] ? 0 : rank[place[i]]);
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
  /* refused as every writer refuses a box no picture can be made of */
  if (!bam_bitmap_fits(8, a->w, a->h)) {
    kav_msg("can't write %s : no memory for a picture of %d x %d\n", msg_name(name).c_str(), a->w, a->h);
    return -1;
  }
  GifColorType colours[256];
  GIF_OUT_S o;
  o.w = a->w * scale;
  o.h = a->h * scale;
  o.clear = 0;
  o.written = 0;
  o.box_w = a->w;
  o.box_h = a->h;
  o.scale = scale;
  o.bg = bg;
  take_frames(bam, dir, &o.frames);
  o.row_a.resize((size_t)std::max(o.box_w, 1));
  o.row_b.resize(o.row_a.size());
  o.row_c.resize(o.row_a.size());
  o.row_d.resize(o.row_a.size());
  o.wide_clear.resize((size_t)std::max(o.w, 1));
  o.wide_is.resize(o.wide_clear.size());
  o.chosen.resize(o.wide_clear.size());
  int n = used_colours(&o, bam, clear, colours), ok = 1;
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
    r = EGifPutScreenDesc(o.gif, o.w, o.h, o.bits, o.clear, o.maps[o.bits]) == GIF_OK &&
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
