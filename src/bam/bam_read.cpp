/*
** bam_read.cpp -- the file reader: whole-file read, "BAMC" unwrapping and
** the checked walk over header, frame entries, cycles, palette and lookup.
*/
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <zlib.h>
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

/* The file opened for reading only when it is a regular file: opened
   without blocking, so that a FIFO or a device cannot hold the caller.
   Null after its line. */
static FILE *open_regular(const char *name) {
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    kav_msg("read_file_in_mem() : can't open %s\n", name);
    return NULL;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) st.st_mode = 0;
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    if (S_ISDIR(st.st_mode)) kav_msg("read_file_in_mem() : %s is a directory\n", name);
    else kav_msg("read_file_in_mem() : %s is not a regular file\n", name);
    return NULL;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE *f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    kav_msg("read_file_in_mem() : can't open %s\n", name);
  }
  return f;
}

unsigned char *read_file_in_mem(const char *name, int32_t *size) {
  *size = 0;
  FILE *f = open_regular(name);
  if (!f) return NULL;
  off_t len = -1;
  if (fseeko(f, 0, SEEK_END) == 0) len = ftello(f);
  if (len < 0 || fseeko(f, 0, SEEK_SET) != 0) {
    fclose(f);
    kav_msg("read_file_in_mem() : can't find the size of %s\n", name);
    return NULL;
  }
  if (len > INT32_MAX) {
    fclose(f);
    kav_msg("read_file_in_mem() : %s is too big (%lli bytes)\n", name, (long long)len);
    return NULL;
  }
  /* one spare byte so that an empty file still gets a buffer of its own */
  unsigned char *buf = (unsigned char *)malloc((size_t)len + 1);
  if (!buf) {
    fclose(f);
    kav_msg("read_file_in_mem() : can't allocate %li bytes for %s\n", (long)len, name);
    return NULL;
  }
  size_t got = fread(buf, 1, (size_t)len, f);
  fclose(f);
  if (got != (size_t)len) {
    free(buf);
    kav_msg("read_file_in_mem() : read only %li of %li bytes of %s\n",
           (long)got, (long)len, name);
    return NULL;
  }
  *size = (int32_t)len;
  return buf;
}

int uncompress_bam(const unsigned char *src, int32_t src_len,
                   unsigned char *dst, int32_t *dst_len) {
  uLongf made = *dst_len > 0 ? (uLongf)*dst_len : 0;
  int r = uncompress(dst, &made, src, src_len > 0 ? (uLong)src_len : 0);
  *dst_len = (int32_t)made;
  switch (r) {
    case Z_OK: return 0;
    case Z_MEM_ERROR: kav_msg("zlib uncompress() : not enough memory\n"); break;
    case Z_BUF_ERROR:
      kav_msg("zlib uncompress() : there was not enough room in the output buffer\n");
      break;
    case Z_DATA_ERROR: kav_msg("zlib uncompress() : the input data was corrupted\n"); break;
    default: kav_msg("zlib uncompress() : unknown error\n"); break;
  }
  return -1;
}

/* The inflated copy is written once from end to end: in 2 MiB pages it
   takes one page fault where 4 KiB pages take 512. A copy of 2 MiB or more
   starts on a 2 MiB boundary and ends on one, so that huge pages cover all
   of it (its room past what the stream makes is never touched). The advice
   is a hint; the contents and every result stay as they are when the
   system ignores it. Null when there is no memory. */
static unsigned char *inflate_room(size_t len) {
  const size_t huge = (size_t)2 << 20;
#ifdef MADV_HUGEPAGE
  if (len >= huge) {
    void *block = NULL;
    size_t whole = (len + huge - 1) / huge * huge;
    if (posix_memalign(&block, huge, whole) != 0) return NULL;
    madvise(block, whole, MADV_HUGEPAGE);
    return (unsigned char *)block;
  }
#endif
  (void)huge;
  return (unsigned char *)calloc(len, 1);
}

int bam_unpack(const unsigned char *buf, int32_t size, const unsigned char **data,
               int32_t *data_size, unsigned char **unpacked) {
  *data = buf;
  *data_size = size;
  *unpacked = NULL;
  if (!buf || size < 4 || memcmp(buf, "BAMC", 4) != 0) return 0;
  if (size < BAMC_HEADER_SIZE) {
    kav_msg("decode_bam() : BAMC file of %li bytes is shorter than its %i-byte header\n",
           (long)size, BAMC_HEADER_SIZE);
    return -1;
  }
  int32_t expected = read_s32(buf, size, BAMC_SIZE_AT);
  /* deflate makes at most 1032 bytes of each byte: room beyond that could
     never be filled, so it is not asked for (a size field far beyond what
     the stream inflates to then fails no allocation), and the rest of it
     stays unmapped until the stream writes there; nothing past the bytes
     made is read */
  int64_t most = (int64_t)(size - BAMC_HEADER_SIZE) * 1032 + 258;
  int32_t room = expected < most ? expected : (int32_t)most;
  unsigned char *out = room >= 0 ? inflate_room((size_t)room + 1) : NULL;
  if (!out) {
    kav_msg("can't allocate %li bytes for decompressing the BAM\n", (long)expected);
    return -1;
  }
  *data_size = room;
  if (uncompress_bam(buf + BAMC_HEADER_SIZE, size - BAMC_HEADER_SIZE, out, data_size) != 0) {
    free(out);
    return -1;
  }
  *data = *unpacked = out;
  return 0;
}

/* decode_bam, the data's pages given back as they are passed: always
   those of an inflated copy, the file's own bytes when `consume` is set. */
static BAM_ANIMATION_S *decode(const unsigned char *buf, int32_t size, int consume) {
  const unsigned char *data;
  int32_t data_size;
  unsigned char *unpacked;
  if (bam_unpack(buf, size, &data, &data_size, &unpacked) != 0) return NULL;
  if (unpacked && consume) bam_give_back((unsigned char *)buf, 0, size, NULL, 0);

  BAM_ANIMATION_S *bam = (BAM_ANIMATION_S *)calloc(1, sizeof(BAM_ANIMATION_S));
  if (!bam) {
    free(unpacked);
    kav_msg("decode_bam() : can't allocate %i bytes for BAM_ANIMATION_S\n",
           (int)sizeof(BAM_ANIMATION_S));
    return NULL;
  }
  bam->data_size = data_size;
  bam->packed = unpacked != NULL;
  int r = bam_decode_frames(bam, data, data_size, unpacked != NULL || consume);
  free(unpacked);
  if (r != 0) {
    free_bam(bam);
    return NULL;
  }
  return bam;
}

BAM_ANIMATION_S *decode_bam(const unsigned char *buf, int32_t size) { return decode(buf, size, 0); }

BAM_ANIMATION_S *bam_decode_consuming(unsigned char *buf, int32_t size) {
  return decode(buf, size, -1);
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

/* Every entry's picture; with `release` set (the data itself), the pages
   below the first byte a later entry may read are given back as it goes,
   8 MiB or more at a time, up to a 2 MiB boundary, so that huge pages of
   an inflated copy go whole. */
static int decode_entries(BAM_PICTURES_S *pics, const BAM_ENTRY_S *entries, int n,
                          unsigned char *release, const BAM_HEADER_S *h) {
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
    if (bam_decode_entry(pics, i, &entries[i]) != 0) return -1;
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
  BAM_PICTURES_S pics = {anim->bmp, data, size, marker, transparent, bam_picture_budget()};
  if (bam_pictures_fit(&pics, anim->entries, n) != 0) return -1;
  if (decode_entries(&pics, anim->entries, n, release ? (unsigned char *)data : NULL, &head) != 0)
    return -1;

  int64_t cycles_off = (int64_t)frames_off + (int64_t)BAM_ENTRY_SIZE * n;
  if (check_table("cycles", cycles_off, (int64_t)BAM_CYCLE_SIZE * m, size) != 0) return -1;
  int64_t lookup_len = 0;
  for (int j = 0; j < m; j++) {
    BAM_CYCLE_S cycle;
    bam_read_cycle(data, size, cycles_off, j, &cycle);
    int64_t s = (int64_t)cycle.first + cycle.count;
    if (s > lookup_len) lookup_len = s;
  }
  if (check_table("lookup", lookup_off, 2 * lookup_len, size) != 0) return -1;
  return read_cycles(anim, data, size, frames_off, n, m, lookup_off);
}
