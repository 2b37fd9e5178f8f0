/*
** bam_write.h -- builds BAM and "BAMC" bytes in memory, for the sample
** generator and the tests. Layout: header, palette, frame entries, cycles,
** lookup table, pixel data.
*/
#ifndef KAV_BAM_WRITE_H
#define KAV_BAM_WRITE_H

#include <stdint.h>
#include <vector>

typedef std::vector<uint8_t> BYTES;

struct BAMW_ENTRY_S {
  int w, h, cx, cy;
  int raw;          /* non-zero: bit 31 set and `data` holds w * h indexes */
  BYTES data;       /* pixel data as stored (raw bytes or an encoded stream) */
  int64_t offset;   /* -1: placed by bamw_build; else the stored offset (bits 0..30) */
};

struct BAMW_CYCLE_S {
  int count, first;
};

struct BAMW_S {
  std::vector<BAMW_ENTRY_S> entries;
  std::vector<BAMW_CYCLE_S> cycles;
  std::vector<uint16_t> lookup;
  uint8_t pal[256][3];  /* r, g, b */
  int marker;
};

struct BAMW_LAYOUT_S {  /* where bamw_build put the tables */
  int32_t frames_off, cycles_off, pal_off, lookup_off, data_off;
};

/* An empty animation: grey palette with pure green at 0, marker 0. */
BAMW_S bamw_new(void);

/* The smallest animation that has everything: a raw 2 x 2 entry, an encoded
   3 x 2 one, cycles {0, 1} and {1}; palette at 24, frames at 1048, cycles at
   1072, lookup at 1080, 1094 bytes. */
BAMW_S bamw_two_entries(void);

/* Two 1 x 1 raw entries at opposite corners of a box w x h, shown by
   turns in one cycle of `frames` frames: a box of any size from a file of
   about a kilobyte. */
BYTES bamw_dots_box(int w, int h, int frames);

/* `count` 256 x 256 entries that all point at one 512-byte run-length
   stream (256 runs of 256 clear pixels); one cycle shows the
   first and the last. */
BYTES bamw_one_stream(int count);

/* `count` entries of the sizes 256 - i / 128 % 128 by 256 - i % 128 over
   one 512-byte stream of clear runs, so that no two of the first 16,384
   are the same picture (about 600 MB of them; later entries share theirs);
   one cycle shows `shown`. */
BYTES bamw_distinct_pictures(int count, const std::vector<int> &shown);

/* Run-length encode w * h indexes: runs of `clear` become marker + count. */
BYTES bamw_encode_rle(const BYTES &pixels, int marker, int clear);

/* Add an entry from plain indexes, raw or encoded. Returns its index. */
int bamw_add_entry(BAMW_S *b, int w, int h, int cx, int cy, const BYTES &pixels, int raw);

/* Add a cycle showing the given entries in order (lookup grows). */
void bamw_add_cycle(BAMW_S *b, const std::vector<int> &entries);

/* The file's bytes. */
BYTES bamw_build(const BAMW_S &b, BAMW_LAYOUT_S *layout = nullptr);

/* The "BAMC" container of BAM bytes; size_field < 0 stores the true size. */
BYTES bamw_compress(const BYTES &bam, int64_t size_field = -1);

/* Little-endian patches of built bytes. */
void bamw_put16(BYTES &d, size_t at, int v);
void bamw_put32(BYTES &d, size_t at, int64_t v);

#endif
