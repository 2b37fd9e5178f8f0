/*
** bam_steps.h -- the loader's private part: the steps decode_bam takes,
** for the loader itself, its tests and the fuzzers. Callers of the loader
** need only bam.h.
*/
#ifndef KAV_BAM_STEPS_H
#define KAV_BAM_STEPS_H

#include <stdint.h>
#include <allegro.h>
#include "bam/bam.h"

#include "bam/bam_layout.h"

/* Frame entry of the 12 bytes at `at` in data of `size` bytes. 0, or -1
   (entry zeroed) when they do not lie inside. */
int bam_read_entry(const unsigned char *data, int32_t size, int64_t at, BAM_ENTRY_S *e);

/* Set each entry's owner: the first entry with the same offset, width,
   height and encoding. Sharing entries take one bitmap, counted once. */
void bam_share_pictures(BAM_ENTRY_S *entries, int n);

/* Bounding boxes: the first item sets the box, later ones extend it. */
void bam_dir_add_frame(BAM_DIR_S *dir, const BAM_FRAME_S *fr, int first);
void bam_anim_add_dir(BAM_ANIM_S *anim, const BAM_DIR_S *dir, int first);

/* zlib's uncompress with messages; *dst_len: capacity in, bytes made out. 0 / -1. */
int uncompress_bam(const unsigned char *src, int32_t src_len,
                   unsigned char *dst, int32_t *dst_len);

/* Check and decode BAM data into a zeroed record. 0 / -1 (caller frees).
   With `release` the data's pages are given back as the decoding passes
   them: the data is not to be read again, only freed. */
int bam_decode_frames(BAM_ANIMATION_S *bam, const unsigned char *data, int32_t size, int release);

struct BAM_SPAN_S {  /* bytes [from, to) of the data */
  int64_t from, to;
};

/* Give back to the system the whole pages of data[from, to) that hold no
   byte of the `n` kept spans; they read as zeros afterwards. A hint to the
   system: nothing fails when it is not taken. */
void bam_give_back(unsigned char *data, int64_t from, int64_t to, const BAM_SPAN_S *kept, int n);

/* Fill a cleared 8-bit bitmap from run-length data of `readable` bytes.
   0 when the picture is full, -1 when the bytes ran out first. */
int decode_rle(BITMAP *bmp, const unsigned char *data, int marker, long readable);

/* Bytes of run-length data that fill `pixels`, as decode_rle reads them,
   or -1 when `readable` bytes run out first. */
int64_t bam_rle_length(int64_t pixels, const unsigned char *data, int marker, int64_t readable);

struct BAM_PICTURES_S {     /* what decoding the frame entries' pictures needs */
  BITMAP **bmp;              /* the table being filled */
  const unsigned char *data; /* the BAM data */
  int32_t size;
  int marker, transparent;   /* run-length marker, clear colour */
  int64_t budget;            /* bytes that pictures may still take */
};

/* Decode frame entry i into bmp[i], or give it its owner's bitmap.
   0 / -1 after a message. */
int bam_decode_entry(BAM_PICTURES_S *pics, int i, const BAM_ENTRY_S *entry);

/* What bam_decode_entry would say of entry i, found without a bitmap:
   0, or -1 after the same message. */
int bam_check_entry(const BAM_PICTURES_S *pics, int i, const BAM_ENTRY_S *entry);

/* Whether the pictures of the n entries (those marked in `counted`, or
   all when it is null) fit the budget together: -1 after "can't create
   BITMAP of frame %i" for the first that would not, found before any
   bitmap is made, unless an entry's data fails before it; else 0. */
int bam_pictures_fit(const BAM_PICTURES_S *pics, const BAM_ENTRY_S *entries, int n,
                     const unsigned char *counted);


#endif
