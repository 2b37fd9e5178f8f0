/*
** gif_frames.cpp -- a direction's frames as the GIF writer reads them: no
** frame is drawn whole, each row needed is read from the frame's picture
** (outside it, the box is background), and what a viewer shows is one
** frame with one rectangle cleared. Their colours are counted from the
** pictures too: nothing the size of the box is made.
*/
#include <string.h>
#include <algorithm>
#include "render/render_steps.h"

int render_rect_empty(const RENDER_RECT_S &r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

void render_rect_add(RENDER_RECT_S *r, const RENDER_RECT_S &s) {
  if (render_rect_empty(s)) return;
  if (render_rect_empty(*r)) {
    *r = s;
    return;
  }
  r->x0 = std::min(r->x0, s.x0);
  r->y0 = std::min(r->y0, s.y0);
  r->x1 = std::max(r->x1, s.x1);
  r->y1 = std::max(r->y1, s.y1);
}

void render_gif_frames(const BAM_ANIMATION_S *bam, int dir, int bg, RENDER_GIF_FRAMES_S *g) {
  const BAM_ANIM_S *a = bam->anim;
  g->frames.clear();
  for (int f = 0; f < a->dirs[dir].frame_count; f++) {
    const BAM_FRAME_S *fr = bam_frame_at(bam, dir, f);
    RENDER_GIF_FRAME_S one = {bam_frame_bitmap(bam, fr), 0, 0, {0, 0, 0, 0}};
    if (one.pic) {  /* the blit's clipping */
      one.dx = fr->x_off - a->x_min;
      one.dy = fr->y_off - a->y_min;
      RENDER_RECT_S s = {std::max(one.dx, 0), std::max(one.dy, 0),
                         std::min(one.dx + std::min(fr->w, one.pic->w), a->w),
                         std::min(one.dy + std::min(fr->h, one.pic->h), a->h)};
      if (!render_rect_empty(s)) one.seen = s;
    }
    g->frames.push_back(one);
  }
  g->box_w = a->w;
  g->box_h = a->h;
  g->bg = bg;
  g->clear = 0;
  g->shown = -1;
  g->gap = {0, 0, 0, 0};
  for (std::vector<unsigned char> &row : g->rows) row.resize((size_t)std::max(a->w, 1));
}

/* Non-zero when the two frames draw the same, known without reading them. */
static int same_drawing(const RENDER_GIF_FRAME_S *a, const RENDER_GIF_FRAME_S *b) {
  if (render_rect_empty(a->seen) && render_rect_empty(b->seen)) return 1;
  return a->pic == b->pic && a->dx == b->dx && a->dy == b->dy &&
         memcmp(&a->seen, &b->seen, sizeof a->seen) == 0;
}

/* Row y of a frame for x0 <= x < x1 in the file's indexes: the picture's
   own row where it covers them all, else made in `room`. */
static const unsigned char *raw_row(const RENDER_GIF_FRAME_S *fr, int bg, int y, int x0, int x1,
                                    unsigned char *room) {
  const RENDER_RECT_S &s = fr->seen;
  int inside = y >= s.y0 && y < s.y1;
  if (inside && x0 >= s.x0 && x1 <= s.x1) return fr->pic->line[y - fr->dy] + (x0 - fr->dx);
  memset(room, bg, (size_t)(x1 - x0));
  int a = std::max(x0, s.x0), b = std::min(x1, s.x1);
  if (inside && a < b)
    memcpy(room + (a - x0), fr->pic->line[y - fr->dy] + (a - fr->dx), (size_t)(b - a));
  return room;
}

/* Of row y's n columns from x0, those shown clear: g0 <= x - x0 < g1. */
static void shown_clear(const RENDER_GIF_FRAMES_S *g, int y, int x0, int n, int *g0, int *g1) {
  *g0 = 0, *g1 = n;  /* all of them before the first frame */
  if (g->shown < 0) return;
  *g0 = *g1 = n;
  if (y < g->gap.y0 || y >= g->gap.y1) return;
  *g0 = std::min(std::max(g->gap.x0 - x0, 0), n);
  *g1 = std::min(std::max(g->gap.x1 - x0, *g0), n);
}

/* Where two frames may differ: outside both pictures both are the background. */
static RENDER_RECT_S both_seen(const RENDER_GIF_FRAME_S *a, const RENDER_GIF_FRAME_S *b) {
  RENDER_RECT_S u = {0, 0, 0, 0};
  render_rect_add(&u, a->seen);
  render_rect_add(&u, b->seen);
  return u;
}

/* Only the rows and columns of the two pictures are read. */
int render_gif_compare(RENDER_GIF_FRAMES_S *g, int a, int b, RENDER_RECT_S *gone) {
  const RENDER_GIF_FRAME_S *fa = &g->frames[a], *fb = &g->frames[b];
  *gone = {0, 0, 0, 0};
  if (same_drawing(fa, fb)) return 1;
  RENDER_RECT_S u = both_seen(fa, fb);
  int same = 1, n = u.x1 - u.x0;
  const unsigned char *index = g->index, clear = (unsigned char)g->clear;
  for (int y = u.y0; y < u.y1; y++) {
    const unsigned char *p = raw_row(fa, g->bg, y, u.x0, u.x1, g->rows[0].data());
    const unsigned char *q = raw_row(fb, g->bg, y, u.x0, u.x1, g->rows[1].data());
    if (memcmp(p, q, (size_t)n) == 0) continue;
    int x0 = -1, x1 = -1;
    for (int x = 0; x < n; x++) {
      unsigned char s = index[p[x]], t = index[q[x]];
      same &= s == t;
      if (s != clear && t == clear) {
        if (x0 < 0) x0 = x;
        x1 = x + 1;
      }
    }
    if (x0 >= 0) render_rect_add(gone, {u.x0 + x0, y, u.x0 + x1, y + 1});
  }
  return same;
}

RENDER_RECT_S render_gif_differing(RENDER_GIF_FRAMES_S *g, int f) {
  const RENDER_GIF_FRAME_S *ff = &g->frames[f];
  RENDER_RECT_S u = {0, 0, 0, 0}, r = {0, 0, 0, 0};
  if (g->shown >= 0) {
    render_rect_add(&u, g->frames[g->shown].seen);
    render_rect_add(&u, g->gap);
  } else if (g->index[g->bg] != g->clear) {
    u = {0, 0, g->box_w, g->box_h};  /* a clear screen: the background differs too */
  }
  render_rect_add(&u, ff->seen);
  const unsigned char *index = g->index, clear = (unsigned char)g->clear;
  int n = u.x1 - u.x0;
  for (int y = u.y0; y < u.y1; y++) {
    const unsigned char *q = raw_row(ff, g->bg, y, u.x0, u.x1, g->rows[1].data()), *p = q;
    int g0, g1;
    shown_clear(g, y, u.x0, n, &g0, &g1);
    if (g->shown >= 0) {
      p = raw_row(&g->frames[g->shown], g->bg, y, u.x0, u.x1, g->rows[0].data());
      if (g0 == g1 && memcmp(p, q, (size_t)n) == 0) continue;  /* a row of two pictures */
    }
    auto differs = [&](int x) { return (x >= g0 && x < g1 ? clear : index[p[x]]) != index[q[x]]; };
    int x0 = 0, x1 = n;
    while (x0 < n && !differs(x0)) x0++;
    if (x0 == n) continue;
    while (!differs(x1 - 1)) x1--;
    render_rect_add(&r, {u.x0 + x0, y, u.x0 + x1, y + 1});
  }
  return r;
}

int render_gif_pair_row(RENDER_GIF_FRAMES_S *g, int f, int y, int x0, int x1,
                        unsigned char *as_clear, unsigned char *as_is, int *top) {
  const unsigned char *index = g->index, gap = (unsigned char)g->clear;
  const unsigned char *w = raw_row(&g->frames[f], g->bg, y, x0, x1, g->rows[2].data()), *s = w;
  int n = x1 - x0, g0, g1, kept = 0, most = *top;
  shown_clear(g, y, x0, n, &g0, &g1);
  if (g->shown >= 0) s = raw_row(&g->frames[g->shown], g->bg, y, x0, x1, g->rows[3].data());
  auto part = [&](int from, int to, int shown) {
    for (int x = from; x < to; x++) {
      unsigned char c = index[w[x]];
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

/* How many of frame f's pixels hold each of the file's indexes: `all` of
   them, and `fresh` those that differ from frame f - 1 (all of the first). */
static void count_frame(RENDER_GIF_FRAMES_S *g, int f, int64_t all[256], int64_t fresh[256]) {
  const RENDER_GIF_FRAME_S *fr = &g->frames[f];
  const RENDER_RECT_S &s = fr->seen;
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
  all[g->bg] += (int64_t)g->box_w * g->box_h - w * (s.y1 - s.y0);
  if (f == 0) {
    memcpy(fresh, all, 256 * sizeof *fresh);
    return;
  }
  memset(fresh, 0, 256 * sizeof *fresh);
  const RENDER_GIF_FRAME_S *before = &g->frames[f - 1];
  if (same_drawing(fr, before)) return;
  RENDER_RECT_S u = both_seen(fr, before);
  int n = u.x1 - u.x0;
  for (int y = u.y0; y < u.y1; y++) {
    const unsigned char *p = raw_row(fr, g->bg, y, u.x0, u.x1, g->rows[0].data());
    const unsigned char *q = raw_row(before, g->bg, y, u.x0, u.x1, g->rows[1].data());
    if (memcmp(p, q, (size_t)n) == 0) continue;
    for (int x = 0; x < n; x++)
      if (p[x] != q[x]) fresh[p[x]]++;
  }
}

/* The index that stands for every clear one: the canvas background when
   it is clear itself, else the first clear index. */
static int transparent_index(const unsigned char clear[256], int bg) {
  if (clear[bg]) return bg;
  for (int i = 0; i < 256; i++)
    if (clear[i]) return i;
  return bg;
}

/* The order counts pixels that differ from the frame before, then all, so
   that frames of few colours encode with short codes. */
int render_gif_colours(RENDER_GIF_FRAMES_S *g, const BAM_ANIMATION_S *bam,
                       const unsigned char clear[256], unsigned char rgb[256][3]) {
  int clear_as = transparent_index(clear, g->bg);
  /* frames with the index among the fresh << 48, + fresh pixels << 24, + all pixels */
  int64_t count[256] = {0}, all[256], fresh[256];
  for (int f = 0; f < (int)g->frames.size(); f++) {
    count_frame(g, f, all, fresh);
    for (int i = 0; i < 256; i++)
      count[i] += all[i] + (fresh[i] << 24) + ((int64_t)(fresh[i] > 0) << 48);
  }
  unsigned char seen[256][3] = {};  /* seen[0], the transparent one, goes out black */
  int64_t pixels[256] = {0};
  int place[256] = {0}, n = 1;  /* place 0: the transparent one, never shared */
  for (int i = 0; i < 256; i++) {
    if (!count[i] || clear[i] || i == clear_as) continue;
    const unsigned char c[3] = {(unsigned char)bam_8bit(bam->pal[i].r),
                                (unsigned char)bam_8bit(bam->pal[i].g),
                                (unsigned char)bam_8bit(bam->pal[i].b)};
    int k = 1;
    while (k < n && memcmp(seen[k], c, 3) != 0) k++;
    if (k == n) memcpy(seen[n++], c, 3);
    place[i] = k;
    pixels[k] += count[i];
  }
  int order[256], rank[256];
  for (int k = 0; k < n; k++) order[k] = k;
  std::stable_sort(order + 1, order + n, [&](int p, int q) { return pixels[p] > pixels[q]; });
  memset(rgb, 0, 256 * 3);
  for (int k = 0; k < n; k++) {
    rank[order[k]] = k;
    memcpy(rgb[k], seen[order[k]], 3);
  }
  for (int i = 0; i < 256; i++) g->index[i] = (unsigned char)(clear[i] ? 0 : rank[place[i]]);
  return n;
}
