/*
** bam_walk.cpp -- the checked walk over BAM data: header, frame entries,
** palette, pictures, cycles and lookup table, each table checked against
** the data's end before it is read.
*/
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <vector>
#include "bam/bam.h"
#include "bam/bam_bytes.h"
#include "bam/bam_layout.h"
#include "bam/bam_steps.h"
#include "msg/msg.h"

int bam_read_header(const unsigned char *data, int32_t size, BAM_HEADER_S *h) {
  *h = BAM_HEADER_S();
  if (size < BAM_HEADER_SIZE) return -1;
  h->entries = (int)read_u16(data, size, 8);
  h->cycles = (int)read_u8(data, size, 10);
  h->marker = (int)read_u8(data, size, 11);
  h->frames_at = read_s32(data, size, 12);
  h->palette_at = read_s32(data, size, 16);
  h->lookup_at = read_s32(data, size, 20);
  return 0;
}

void bam_read_cycle(const unsigned char *data, int32_t size, int64_t cycles_at, int j,
                    BAM_CYCLE_S *c) {
  c->count = read_s16(data, size, cycles_at + BAM_CYCLE_SIZE * j);
  c->first = read_s16(data, size, cycles_at + BAM_CYCLE_SIZE * j + 2);
}

int bam_read_entry(const unsigned char *data, int32_t size, int64_t at, BAM_ENTRY_S *e) {
  *e = BAM_ENTRY_S();
  if (!bytes_inside(size, at, BAM_ENTRY_SIZE)) return -1;
  uint32_t word = read_u32(data, size, at + 8);
  e->w = read_s16(data, size, at);
  e->h = read_s16(data, size, at + 2);
  e->cx = read_s16(data, size, at + 4);
  e->cy = read_s16(data, size, at + 6);
  e->raw = (word & 0x80000000u) != 0;
  e->offset = word & 0x7fffffffu;
  return 0;
}

/* A table's offset must lie inside the data; its end may reach the end. */
static int offset_inside(int64_t off, int32_t size) { return off >= 0 && off < size; }
static int end_inside(int64_t end, int32_t size) { return end >= 0 && end <= size; }

static int check_table(const char *what, int64_t off, int64_t len, int32_t size) {
  if (!offset_inside(off, size)) {
    kav_msg("bam_decode_frames() : %s offset (%li) is behind EOF (%li)\n",
           what, (long)off, (long)size);
    return -1;
  }
  if (!end_inside(off + len, size)) {
    kav_msg("bam_decode_frames() : end of %s (%li) is behind EOF (%li)\n",
           what, (long)(off + len), (long)size);
    return -1;
  }
  return 0;
}

static int read_palette(BAM_ANIMATION_S *bam, const unsigned char *data,
                        int32_t size, int32_t pal_off) {
  bam->has_pal = 1;
  bam->bam_pal = (BAM_PAL_ENTRY_S *)calloc(256, sizeof(BAM_PAL_ENTRY_S));
  if (!bam->bam_pal) {
    kav_msg("bam_decode_frames() : can't allocate %i bytes for BAM palette\n", BAM_PALETTE_BYTES);
    return -1;
  }
  bam->pal = (RGB *)calloc(256, sizeof(RGB));
  if (!bam->pal) {
    kav_msg("bam_decode_frames() : can't allocate %i bytes for Allegro palette\n",
           BAM_PALETTE_BYTES);
    return -1;
  }
  for (int i = 0; i < 256; i++) {
    int64_t at = (int64_t)pal_off + 4 * i;
    unsigned char b = (unsigned char)read_u8(data, size, at);
    unsigned char g = (unsigned char)read_u8(data, size, at + 1);
    unsigned char r = (unsigned char)read_u8(data, size, at + 2);
    bam->bam_pal[i] = BAM_PAL_ENTRY_S{r, g, b, 0};
    bam->pal[i].r = (unsigned char)(r >> 2);
    bam->pal[i].g = (unsigned char)(g >> 2);
    bam->pal[i].b = (unsigned char)(b >> 2);
    bam->pal[i].filler = 0;
  }
  return 0;
}

/* What is read of the data after the pictures: the cycle table, and the
   part of the lookup table the cycles name (with the header, the palette
   and the frame entries, read before, kept too). */
static int kept_spans(const unsigned char *data, int32_t size, const BAM_HEADER_S *h,
                      BAM_SPAN_S kept[4]) {
  int64_t cycles_off = (int64_t)h->frames_at + (int64_t)BAM_ENTRY_SIZE * h->entries;
  int64_t low = -1, high = -1;
  for (int j = 0; j < h->cycles; j++) {
    BAM_CYCLE_S cycle;
    bam_read_cycle(data, size, cycles_off, j, &cycle);
    if (cycle.count <= 0 || cycle.first < 0) continue;
    int64_t a = (int64_t)h->lookup_at + 2 * (int64_t)cycle.first;
    int64_t b = a + 2 * (int64_t)cycle.count;
    if (low < 0 || a < low) low = a;
    if (b > high) high = b;
  }
  kept[0] = {0, BAM_HEADER_SIZE};
  kept[1] = {h->palette_at, (int64_t)h->palette_at + BAM_PALETTE_BYTES};
  kept[2] = {h->frames_at, cycles_off + (int64_t)BAM_CYCLE_SIZE * h->cycles};
  kept[3] = {low, high};
  return 4;
}

/* Every entry checked, and the picture made of those marked in `made`;
   with `release` set (the data itself), the pages below the first byte a
   later entry may read are given back as it goes, 8 MiB or more at a
   time, up to a 2 MiB boundary, so that huge pages of an inflated copy go
   whole. */
static int decode_entries(BAM_PICTURES_S *pics, const BAM_ENTRY_S *entries, int n,
                          const unsigned char *made, unsigned char *release,
                          const BAM_HEADER_S *h) {
  const int64_t step = (int64_t)8 << 20, huge = (int64_t)2 << 20;
  std::vector<int64_t> later;  /* later[i]: the lowest offset entries i.. read from */
  BAM_SPAN_S kept[4];
  int kept_n = 0;
  if (release) {
    later.assign((size_t)n + 1, pics->size);
    for (int i = n - 1; i >= 0; i--) {
      int64_t off = entries[i].offset;
      later[(size_t)i] = off >= 0 && off < later[(size_t)i + 1] ? off : later[(size_t)i + 1];
    }
    kept_n = kept_spans(pics->data, pics->size, h, kept);
  }
  int64_t given = 0;
  for (int i = 0; i < n; i++) {
    /* a sharing entry takes its owner's picture, made or not */
    int r = made[entries[i].owner] ? bam_decode_entry(pics, i, &entries[i])
                                   : bam_check_entry(pics, i, &entries[i]);
    if (r != 0) return -1;
    if (!release) continue;
    int64_t upto = i == n - 1 ? later[(size_t)i + 1]
                              : ((int64_t)(uintptr_t)release + later[(size_t)i + 1]) / huge * huge -
                                    (int64_t)(uintptr_t)release;
    if (upto - given >= step || (i == n - 1 && upto > given)) {
      bam_give_back(release, given, upto, kept, kept_n);
      given = upto;
    }
  }
  return 0;
}

/* Lookup values the cycles name: the largest first index + frame count, at
   least 0. */
static int64_t lookup_length(const unsigned char *data, int32_t size, int64_t cycles_off, int m) {
  int64_t len = 0;
  for (int j = 0; j < m; j++) {
    BAM_CYCLE_S cycle;
    bam_read_cycle(data, size, cycles_off, j, &cycle);
    int64_t s = (int64_t)cycle.first + cycle.count;
    if (s > len) len = s;
  }
  return len;
}

/* Whether the cycle table and the lookup table pass every check the walk
   makes of them after the pictures, said to no one; when they do, the
   owner of each entry a frame shows is marked in `shown`. */
static int cycles_sound(const unsigned char *data, int32_t size, const BAM_HEADER_S *h,
                        const BAM_ENTRY_S *entries, unsigned char *shown) {
  int n = h->entries, m = h->cycles;
  int64_t cycles_off = (int64_t)h->frames_at + (int64_t)BAM_ENTRY_SIZE * n;
  int64_t lookup_end = (int64_t)h->lookup_at + 2 * lookup_length(data, size, cycles_off, m);
  if (!offset_inside(cycles_off, size) || !end_inside(cycles_off + BAM_CYCLE_SIZE * m, size) ||
      !offset_inside(h->lookup_at, size) || !end_inside(lookup_end, size))
    return 0;
  for (int j = 0; j < m; j++) {
    BAM_CYCLE_S c;
    bam_read_cycle(data, size, cycles_off, j, &c);
    if (c.count < 0 || (c.count > 0 && c.first < 0)) return 0;
    for (int k = 0; k < c.count; k++) {
      int v = (int)read_u16(data, size, (int64_t)h->lookup_at + 2 * ((int64_t)c.first + k));
      if (v >= n) return 0;
      shown[entries[v].owner] = 1;
    }
  }
  return 1;
}

/* Directions, frames and boxes from the cycle table and the lookup table. */
static int read_cycles(BAM_ANIM_S *anim, const unsigned char *data, int32_t size,
                       int32_t frames_off, int n, int m, int32_t lookup_off) {
  const BAM_ENTRY_S *entries = anim->entries;
  int64_t cycles_off = (int64_t)frames_off + (int64_t)BAM_ENTRY_SIZE * n;
  anim->dir_count = m;
  anim->dirs = (BAM_DIR_S *)calloc(m > 0 ? m : 1, sizeof(BAM_DIR_S));
  if (!anim->dirs) {
    kav_msg("bam_decode_frames() : can't allocate %i bytes for directions buffer\n",
           (int)(m * sizeof(BAM_DIR_S)));
    return -1;
  }
  for (int j = 0; j < m; j++) {
    BAM_DIR_S *dir = &anim->dirs[j];
    BAM_CYCLE_S cycle;
    bam_read_cycle(data, size, cycles_off, j, &cycle);
    int count = cycle.count, first = cycle.first;
    dir->frame_count = count;
    if (count < 0 ||
        !(dir->frames = (BAM_FRAME_S *)calloc(count > 0 ? count : 1, sizeof(BAM_FRAME_S)))) {
      kav_msg("bam_decode_frames() : can't allocate %i bytes for frames buffer of cycle %i\n",
             (int)(count * (int)sizeof(BAM_FRAME_S)), j);
      return -1;
    }
    if (count > 0 && first < 0) {
      kav_msg("bam_decode_frames() : cycle %i starts at lookup index %i, before the lookup table\n",
             j, first);
      return -1;
    }
    for (int k = 0; k < count; k++) {
      int v = (int)read_u16(data, size, (int64_t)lookup_off + 2 * ((int64_t)first + k));
      if (v >= n) {
        kav_msg("bam_decode_frames() : frame %i want to use header %i, max is %i\n", k, v, n);
        return -1;
      }
      BAM_FRAME_S *fr = &dir->frames[k];
      fr->header = v;
      fr->w = entries[v].w;
      fr->h = entries[v].h;
      fr->x_off = -entries[v].cx;
      fr->y_off = -entries[v].cy;
      fr->x_max = fr->x_off + fr->w;
      fr->y_max = fr->y_off + fr->h;
      bam_dir_add_frame(dir, fr, k == 0);
    }
    bam_anim_add_dir(anim, dir, j == 0);
  }
  return 0;
}

int bam_decode_frames(BAM_ANIMATION_S *bam, const unsigned char *data, int32_t size, int release) {
  if (!data) {
    kav_msg("bam_decode_frames() : buffer of BAM file is NULL\n");
    return -1;
  }
  if (bam->has_pal || bam->bam_pal || bam->pal) {
    kav_msg("bam_decode_frames() : bam_anim already has palettes datas\n");
    return -1;
  }
  /* the later layout keeps true-colour frames in texture pages: nothing
     of it reads as this layout */
  if (size >= BAM_SIGNATURE_SIZE && memcmp(data, "BAM V2  ", BAM_SIGNATURE_SIZE) == 0) {
    kav_msg("bam_decode_frames() : a BAM V2 file, whose frames are true-colour textures "
            "with no palette to recolour\n");
    return -1;
  }
  BAM_HEADER_S head;
  if (bam_read_header(data, size, &head) != 0) {
    kav_msg("bam_decode_frames() : BAM data of %li bytes is shorter than its %i-byte header\n",
           (long)size, BAM_HEADER_SIZE);
    return -1;
  }
  int n = head.entries, m = head.cycles, marker = head.marker;
  int32_t frames_off = head.frames_at, pal_off = head.palette_at, lookup_off = head.lookup_at;

  if (check_table("palette", pal_off, BAM_PALETTE_BYTES, size) != 0) return -1;
  if (read_palette(bam, data, size, pal_off) != 0) return -1;
  int transparent = bam_transparent_index(bam->bam_pal);

  BAM_ANIM_S *anim = (BAM_ANIM_S *)calloc(1, sizeof(BAM_ANIM_S));
  if (!anim) {
    kav_msg("bam_decode_frames() : can't allocate %i bytes for BAM anim struct\n",
           (int)sizeof(BAM_ANIM_S));
    return -1;
  }
  bam->anim = anim;

  if (check_table("frames", frames_off, (int64_t)BAM_ENTRY_SIZE * n, size) != 0) return -1;
  anim->bmp = (BITMAP **)calloc(n > 0 ? n : 1, sizeof(BITMAP *));
  if (!anim->bmp) {
    kav_msg("bam_decode_frames() : can't allocate %i bytes for anim.bmp table\n",
           (int)(n * sizeof(BITMAP *)));
    return -1;
  }
  anim->bmp_count = n;
  anim->entries = (BAM_ENTRY_S *)calloc(n > 0 ? n : 1, sizeof(BAM_ENTRY_S));
  if (!anim->entries) {
    kav_msg("bam_decode_frames() : can't allocate %i bytes for the frame entries\n",
            (int)(n * sizeof(BAM_ENTRY_S)));
    return -1;
  }
  for (int i = 0; i < n; i++)
    bam_read_entry(data, size, (int64_t)frames_off + (int64_t)BAM_ENTRY_SIZE * i, &anim->entries[i]);
  bam_share_pictures(anim->entries, n);
  /* Pictures are made only of the entries the frames show; every entry is
     checked all the same, in file order. Cycles that will fail their checks
     (made after the pictures) make the load fail anyway: no picture is
     made then, and the budget is asked of every entry, so that the lines
     come as they would if all were made. */
  std::vector<unsigned char> shown((size_t)(n > 0 ? n : 1), 0);
  int sound = cycles_sound(data, size, &head, anim->entries, shown.data());
  if (!sound) std::fill(shown.begin(), shown.end(), 0);
  BAM_PICTURES_S pics = {anim->bmp, data, size, marker, transparent, bam_picture_budget()};
  if (bam_pictures_fit(&pics, anim->entries, n, sound ? shown.data() : NULL) != 0) return -1;
  if (decode_entries(&pics, anim->entries, n, shown.data(), release ? (unsigned char *)data : NULL,
                     &head) != 0)
    return -1;

  int64_t cycles_off = (int64_t)frames_off + (int64_t)BAM_ENTRY_SIZE * n;
  if (check_table("cycles", cycles_off, (int64_t)BAM_CYCLE_SIZE * m, size) != 0) return -1;
  int64_t lookup_len = lookup_length(data, size, cycles_off, m);
  if (check_table("lookup", lookup_off, 2 * lookup_len, size) != 0) return -1;
  return read_cycles(anim, data, size, frames_off, n, m, lookup_off);
}
