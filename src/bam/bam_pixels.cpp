/*
** bam_pixels.cpp -- frame pictures: raw and run-length encoded pixel data
** written straight into the rows of 8-bit memory bitmaps.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "bam/bam.h"
#include "bam/bam_bytes.h"
#include "bam/bam_steps.h"
#include "msg/msg.h"
#include "os/os.h"

static int64_t budget_limit = 0;

void bam_set_picture_budget(int64_t bytes) { budget_limit = bytes; }

/* The memory is measured once, at the first picture, for the whole run. */
int64_t bam_picture_budget(void) {
  static int64_t measured = -1;
  if (budget_limit > 0) return budget_limit;
  if (measured < 0) measured = os_memory_available();
  return measured;
}

int bam_is_green(const BAM_PAL_ENTRY_S *e) { return e->r == 0 && e->g == 255 && e->b == 0; }

int bam_transparent_index(const BAM_PAL_ENTRY_S *bam_pal) {
  for (int i = 0; i < 256; i++)
    if (bam_is_green(&bam_pal[i])) return i;
  return 0;
}

/* `n` pixels of colour `c` from (x, y) on, across row ends, none past the
   picture's last row. */
static void fill_run(BITMAP *bmp, int x, int y, long n, int c) {
  for (; n > 0 && y < bmp->h; x = 0, y++) {
    long k = bmp->w - x < n ? bmp->w - x : n;
    memset(bmp->line[y] + x, c, (size_t)k);
    n -= k;
  }
}

/* decode_rle, the runs written in colour `clear` when it is 0..255 (the
   bitmap then needs no clearing first), else left as they are. */
static int rle_fill(BITMAP *bmp, const unsigned char *data, int marker, long readable, int clear) {
  const int w = bmp->w, h = bmp->h;
  int x = 0, y = 0;
  long j = 0;
  if (readable <= 0) return -1;
  unsigned char *row = bmp->line[0];
  for (;;) {
    if (data[j] == marker) {
      if (++j >= readable) return -1;
      int run = data[j++] + 1;
      if (clear >= 0 && x + run <= w) memset(row + x, clear, (size_t)run);
      else if (clear >= 0) fill_run(bmp, x, y, run, clear);
      x += run;
    } else {
      /* literals up to the next marker, the row's end or the data's end:
         none of the tests below can fire inside such a span */
      long n = w - x < readable - j ? w - x : readable - j;
      const void *stop = memchr(data + j, marker, (size_t)n);
      if (stop) n = (const unsigned char *)stop - (data + j);
      memcpy(row + x, data + j, (size_t)n);
      x += (int)n;
      j += n;
    }
    if (x >= w) {
      do {
        x -= w;
        if (++y >= h) return 0;
      } while (x >= w);
      row = bmp->line[y];
    }
    if (j >= readable) return -1;
  }
}

int decode_rle(BITMAP *bmp, const unsigned char *data, int marker, long readable) {
  return rle_fill(bmp, data, marker, readable, -1);  /* skipped pixels keep the clear colour */
}

/* Most pixels that `readable` encoded bytes can stand for: every pair a
   longest run, an odd last byte one pixel. */
static int64_t rle_reach(int64_t readable) {
  return (readable / 2) * 256 + (readable % 2);
}

int64_t bam_rle_length(int64_t pixels, const unsigned char *data, int marker, int64_t readable) {
  int64_t at = 0, j = 0;
  while (j < readable) {
    /* literals up to the next marker, each one pixel; however few pixels
       are asked, the first item is read */
    int64_t n = pixels - at < readable - j ? pixels - at : readable - j;
    if (n < 1) n = 1;
    const void *stop = memchr(data + j, marker, (size_t)n);
    if (stop) n = (const unsigned char *)stop - (data + j);
    at += n;
    j += n;
    if (at >= pixels && n > 0) return j;
    if (!stop) continue;
    if (++j >= readable) return -1;
    at += data[j++] + 1;
    if (at >= pixels) return j;
  }
  return -1;
}

/* decode_rle's reading without a bitmap: 0 when the data fills `pixels`. */
static int rle_fills(int64_t pixels, const unsigned char *data, int marker, long readable) {
  return bam_rle_length(pixels, data, marker, readable) < 0 ? -1 : 0;
}

struct PICTURE_KEY_S {  /* what makes two entries' pictures the same */
  int64_t off;
  int w, h, raw, index;
};

static int key_order(const void *pa, const void *pb) {
  const PICTURE_KEY_S *a = (const PICTURE_KEY_S *)pa, *b = (const PICTURE_KEY_S *)pb;
  if (a->off != b->off) return a->off < b->off ? -1 : 1;
  if (a->w != b->w) return a->w < b->w ? -1 : 1;
  if (a->h != b->h) return a->h < b->h ? -1 : 1;
  if (a->raw != b->raw) return a->raw < b->raw ? -1 : 1;
  return a->index < b->index ? -1 : a->index > b->index;
}

void bam_share_pictures(BAM_ENTRY_S *entries, int n) {
  int rising = 1;  /* offsets rising from entry to entry: no two can share */
  for (int i = 0; i < n; i++) {
    entries[i].owner = i;
    if (i > 0 && entries[i].offset <= entries[i - 1].offset) rising = 0;
  }
  if (rising) return;
  /* without room to sort, every entry keeps a bitmap of its own */
  PICTURE_KEY_S *keys = (PICTURE_KEY_S *)malloc((size_t)(n > 0 ? n : 1) * sizeof *keys);
  if (!keys) return;
  for (int i = 0; i < n; i++)
    keys[i] = PICTURE_KEY_S{entries[i].offset, entries[i].w, entries[i].h, entries[i].raw != 0, i};
  qsort(keys, (size_t)n, sizeof *keys, key_order);
  for (int k = 1; k < n; k++) {
    const PICTURE_KEY_S *a = &keys[k - 1], *b = &keys[k];
    if (a->off == b->off && a->w == b->w && a->h == b->h && a->raw == b->raw)
      entries[b->index].owner = entries[a->index].owner;  /* the lowest index of the run */
  }
  free(keys);
}

struct PICTURE_S {  /* one frame entry's picture as stored */
  int w, h, raw;
  int64_t off, pixels, cost;
};

/* 1 when entry has a picture, 0 when it has none (no complaint for that). */
static int entry_picture(const BAM_PICTURES_S *pics, const BAM_ENTRY_S *entry, PICTURE_S *p) {
  p->w = entry->w;
  p->h = entry->h;
  p->raw = entry->raw;
  p->off = entry->offset;
  p->pixels = (int64_t)p->w * p->h;
  p->cost = p->pixels + (int64_t)p->h * (int64_t)sizeof(void *);
  return bam_entry_pictured(entry, pics->size);
}

int bam_entry_pictured(const BAM_ENTRY_S *e, int32_t data_size) {
  return e->w >= 1 && e->h >= 1 && e->offset < data_size;
}

/* Raw pixels past the end, or encoded data too short to fill the picture. */
static int data_falls_short(const BAM_PICTURES_S *pics, const PICTURE_S *p) {
  return p->raw ? p->off + p->pixels > pics->size
                : p->pixels > rle_reach(pics->size - p->off);
}

int bam_pictures_fit(const BAM_PICTURES_S *pics, const BAM_ENTRY_S *entries, int n,
                     const unsigned char *counted) {
  int64_t need = 0;
  int over = -1;
  PICTURE_S p;
  for (int i = 0; i < n && over < 0; i++) {
    /* a shared picture is made, and paid for, once */
    if (entries[i].owner != i || !entry_picture(pics, &entries[i], &p)) continue;
    if (data_falls_short(pics, &p)) return 0;  /* decoding stops there first */
    if (counted && !counted[i]) continue;
    need += p.cost;
    if (need > pics->budget) over = i;
  }
  if (over < 0) return 0;
  /* an earlier stream that runs out would fail the load before it */
  for (int i = 0; i < over; i++)
    if (entries[i].owner == i && entry_picture(pics, &entries[i], &p) && !p.raw &&
        rle_fills(p.pixels, pics->data + p.off, pics->marker, (long)(pics->size - p.off)) != 0)
      return 0;
  kav_msg("can't create BITMAP of frame %i\n", over);
  return -1;
}

int bam_bitmap_fits(int depth, int w, int h) {
  /* Allegro sizes the pixel block in int arithmetic: a larger product
     wraps, and the rows then run past the block */
  int64_t bytes = (int64_t)w * h * ((depth + 7) / 8) + (depth == 24);
  return w >= 0 && h >= 0 && bytes <= INT32_MAX && bytes <= bam_picture_budget();
}

BITMAP *bam_create_bitmap(int depth, int w, int h) {
  return bam_bitmap_fits(depth, w, h) ? create_bitmap_ex(depth, w, h) : NULL;
}

/* Raw pixels, w bytes a row, into a bitmap: in one copy when its rows lie
   one after another, as a memory bitmap's do, else row by row. */
static void copy_rows(BITMAP *pic, const unsigned char *pixels) {
  const int w = pic->w, h = pic->h;
  uintptr_t apart = 0, at = (uintptr_t)pic->line[0];  /* bits where a row is elsewhere */
  for (int y = 1; y < h; y++) apart |= (uintptr_t)pic->line[y] ^ (at += (uintptr_t)w);
  if (apart == 0) {
    memcpy(pic->line[0], pixels, (size_t)w * h);
    return;
  }
  for (int y = 0; y < h; y++) memcpy(pic->line[y], pixels + (int64_t)y * w, w);
}

/* Whether the data holds picture p of entry i: -1 after its line when it
   cannot (raw pixels past the end, encoded data too short by its length
   alone), else 0. */
static int falls_short_said(const BAM_PICTURES_S *pics, const PICTURE_S *p, int i) {
  if (!data_falls_short(pics, p)) return 0;
  if (p->raw)
    kav_msg("bam_decode_frames() : end frame data offset (%li) is behind EOF (%li)\n",
            (long)(p->off + p->pixels), (long)pics->size);
  else
    kav_msg("bam_decode_frames() : can't uncompress frame %i pixels\n", i);
  return -1;
}

int bam_check_entry(const BAM_PICTURES_S *pics, int i, const BAM_ENTRY_S *entry) {
  PICTURE_S p;
  /* a sharing entry's owner, before it, was checked already */
  if (!entry_picture(pics, entry, &p) || entry->owner != i) return 0;
  if (falls_short_said(pics, &p, i) != 0) return -1;
  if (p.raw || rle_fills(p.pixels, pics->data + p.off, pics->marker, (long)(pics->size - p.off)) == 0)
    return 0;
  kav_msg("bam_decode_frames() : can't uncompress frame %i pixels\n", i);
  return -1;
}

int bam_decode_entry(BAM_PICTURES_S *pics, int i, const BAM_ENTRY_S *entry) {
  PICTURE_S p;
  if (!entry_picture(pics, entry, &p)) return 0;
  if (entry->owner != i) {  /* decoded already, with the same outcome */
    pics->bmp[i] = pics->bmp[entry->owner];
    return 0;
  }
  const int w = p.w, h = p.h, raw = p.raw;
  const int64_t off = p.off, cost = p.cost;

  /* What the data cannot hold is refused before any memory is taken. */
  if (falls_short_said(pics, &p, i) != 0) return -1;
  BITMAP *pic = cost <= pics->budget ? create_bitmap_ex(8, w, h) : NULL;
  if (!pic) {
    kav_msg("can't create BITMAP of frame %i\n", i);
    return -1;
  }
  if (raw) {
    copy_rows(pic, pics->data + off);
  } else {
    /* every pixel is written, a run's in the clear colour: no clear pass first */
    if (rle_fill(pic, pics->data + off, pics->marker, (long)(pics->size - off),
                 pics->transparent) != 0) {
      kav_msg("bam_decode_frames() : can't uncompress frame %i pixels\n", i);
      destroy_bitmap(pic);
      return -1;
    }
  }
  pics->budget -= cost;
  pics->bmp[i] = pic;
  return 0;
}
