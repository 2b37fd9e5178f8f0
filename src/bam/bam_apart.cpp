/*
** bam_apart.cpp -- whether the palette of BAM data shares bytes with any
** other structure: the header, the tables, the frames' pixel data.
*/
#include <stdio.h>
#include <stdlib.h>
#include "bam/bam.h"
#include "bam/bam_bytes.h"
#include "bam/bam_layout.h"
#include "bam/bam_steps.h"

/* Non-zero when [a, a + an) and [b, b + bn) share a byte. */
static int spans_meet(int64_t a, int64_t an, int64_t b, int64_t bn) {
  return an > 0 && bn > 0 && a < b + bn && b < a + an;
}

/* Bytes of a frame entry's picture in the data, 0 when it has none there. */
static int64_t picture_bytes(const unsigned char *data, int32_t size, int marker,
                             const BAM_ENTRY_S *e) {
  if (e->w < 1 || e->h < 1 || e->offset >= size) return 0;
  int64_t pixels = (int64_t)e->w * e->h, left = size - (int64_t)e->offset;
  if (e->raw) return pixels < left ? pixels : left;
  int64_t n = bam_rle_length(pixels, data + e->offset, marker, left);
  return n < 0 ? left : n;  /* a stream that runs out reads to the end */
}

int bam_palette_apart(const unsigned char *data, int32_t size, char *what, size_t room) {
  BAM_HEADER_S h;
  if (bam_read_header(data, size, &h) != 0) {
    snprintf(what, room, "the header");
    return -1;
  }
  int n = h.entries, m = h.cycles;
  int64_t frames_off = h.frames_at, pal_off = h.palette_at, lookup_off = h.lookup_at;
  int64_t cycles_off = frames_off + (int64_t)BAM_ENTRY_SIZE * n, lookup_len = 0;
  for (int j = 0; j < m; j++) {
    BAM_CYCLE_S cycle;
    bam_read_cycle(data, size, cycles_off, j, &cycle);
    int64_t s = (int64_t)cycle.first + cycle.count;
    if (s > lookup_len) lookup_len = s;
  }
  const struct { const char *name; int64_t at, len; } tables[] = {
    {"the header", 0, BAM_HEADER_SIZE},
    {"the frame entries", frames_off, (int64_t)BAM_ENTRY_SIZE * n},
    {"the cycles", cycles_off, (int64_t)BAM_CYCLE_SIZE * m},
    {"the lookup table", lookup_off, 2 * lookup_len},
  };
  for (const auto &t : tables)
    if (spans_meet(pal_off, BAM_PALETTE_BYTES, t.at, t.len)) {
      snprintf(what, room, "%s", t.name);
      return -1;
    }
  BAM_ENTRY_S *entries = (BAM_ENTRY_S *)calloc(n > 0 ? n : 1, sizeof(BAM_ENTRY_S));
  if (!entries) {
    snprintf(what, room, "frames it had no memory to look at");
    return -1;
  }
  for (int i = 0; i < n; i++) bam_read_entry(data, size, frames_off + (int64_t)BAM_ENTRY_SIZE * i, &entries[i]);
  bam_share_pictures(entries, n);
  int r = 0;
  for (int i = 0; i < n && r == 0; i++)
    if (entries[i].owner == i &&
        spans_meet(pal_off, BAM_PALETTE_BYTES, entries[i].offset,
                   picture_bytes(data, size, h.marker, &entries[i]))) {
      snprintf(what, room, "the pixels of frame entry %i", i);
      r = -1;
    }
  free(entries);
  return r;
}
