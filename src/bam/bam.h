/*
** bam.h -- the animation tree and its loader.
** A BAM file (or its zlib-packed "BAMC" container) becomes one
** BAM_ANIMATION_S holding the palette, the directions and one 8-bit
** bitmap per frame entry. Needs Allegro initialised (bitmaps are made).
*/
#ifndef KAV_BAM_H
#define KAV_BAM_H

#include <stdint.h>
#include <allegro.h>

struct BAM_PAL_ENTRY_S {
  unsigned char r, g, b, tag;  /* 8-bit colour as stored; tag = colour layer 0..5 */
};

struct BAM_FRAME_S {   /* one position of a direction; owns nothing */
  int header;          /* frame entry shown, index into anim.bmp */
  int x_off, y_off;    /* picture's top-left relative to the pivot */
  int w, h;            /* entry's width and height */
  int x_max, y_max;    /* x_off + w, y_off + h */
};

struct BAM_DIR_S {     /* one cycle of the file */
  int frame_count;
  BAM_FRAME_S *frames;
  int x_min, y_min, w, h, x_max, y_max;  /* box over the frames */
};

struct BAM_ENTRY_S {   /* one 12-byte frame entry as stored */
  int w, h;            /* picture's width and height */
  int cx, cy;          /* centre: the pivot's place in the picture */
  int raw;             /* non-zero: plain pixels; else run-length encoded */
  int64_t offset;      /* where its pixel data starts in the BAM data */
  int owner;           /* entry whose bitmap this one shows: itself, or the
                          first with the same pixel data, size and encoding */
};

struct BAM_ANIM_S {
  int dir_count;
  BAM_DIR_S *dirs;
  int x_min, y_min, w, h, x_max, y_max;  /* box over all directions */
  int bmp_count;
  BITMAP **bmp;        /* one 8-bit picture per frame entry a frame shows, or
                          null; entries with one owner share it, destroyed
                          once. Entries no frame shows are checked, not made */
  BAM_ENTRY_S *entries;  /* the bmp_count frame entries as stored */
};

struct BAM_ANIMATION_S {
  int has_pal;
  BAM_PAL_ENTRY_S *bam_pal;  /* 256 entries */
  RGB *pal;                  /* 256 entries, 6-bit components (a PALETTE) */
  BAM_ANIM_S *anim;
  int32_t data_size;         /* bytes of BAM data (for "BAMC", once inflated) */
  int packed;                /* non-zero when the file was a "BAMC" container */
};

/* Release a whole tree, half-built ones included; accepts null; returns 0. */
int free_bam(BAM_ANIMATION_S *bam);

/* Read a whole file into a heap buffer; *size gets its length. Only a
   regular file (links followed) is read, and it is opened without
   blocking: a folder, a FIFO or a device is refused with its line. Null on
   failure. */
unsigned char *read_file_in_mem(const char *name, int32_t *size);

/* Whether the 1,024 palette bytes of BAM data (inflated) share no byte
   with its other structures: the header, the frame entries, the cycles,
   the lookup table and any frame's pixel data. 0 when they stand apart;
   -1 when they do not, *what (room bytes) naming the first they share
   with ("the frame entries", "the pixels of frame entry 3"). */
int bam_palette_apart(const unsigned char *data, int32_t size, char *what, size_t room);

/* Bytes that one load's pictures may take: what the machine had free when
   first asked, or the limit set here when above 0 (the fuzzers set one; a
   batch gives each of its processes its share). */
int64_t bam_picture_budget(void);
void bam_set_picture_budget(int64_t bytes);

/* Decode a plain or "BAMC" file's bytes into a new tree. Null on failure. */
BAM_ANIMATION_S *decode_bam(const unsigned char *buf, int32_t size);

/* decode_bam of bytes (from malloc) that are only to be freed afterwards:
   their pages are given back while the pictures are made, so that the
   bytes and the pictures are not all held at once; what is left of them
   is not the file any more. */
BAM_ANIMATION_S *bam_decode_consuming(unsigned char *buf, int32_t size);

/* The BAM data of a file's bytes: the bytes themselves, or for "BAMC" the
   inflated content in *unpacked (the caller frees it). 0 / -1 after a message. */
int bam_unpack(const unsigned char *buf, int32_t size, const unsigned char **data,
               int32_t *data_size, unsigned char **unpacked);

/* Non-zero when a file's bytes start with a signature the reader knows:
   "BAM V1  ", "BAMCV1  ", or "BAM V2  " (refused by its own line). The
   reader never asks: a file decodes on the consistency of its offsets. */
int bam_signed(const unsigned char *buf, int32_t size);

/* A 6-bit palette component as the 8-bit one the screen shows. */
int bam_8bit(int c6);

/* Pure green, (0, 255, 0) exactly: the frames' clear colour. Each use
   takes it by the rule it needs: the decoder writes the run-length
   marker's runs in the first such entry (bam_transparent_index), which the
   report and the palette grid name too; the S export's canvas takes the
   last (export_indexes), as its files always have; an image with
   transparency shows every such entry clear (render_clear_indexes), since
   a frame's literal pixels may use any of them. */
int bam_is_green(const BAM_PAL_ENTRY_S *e);

/* First palette entry of pure green (bam_is_green), else 0. */
int bam_transparent_index(const BAM_PAL_ENTRY_S *bam_pal);

/* Non-zero when Allegro can make a bitmap of that depth and size: no side
   negative, its bytes within Allegro's int arithmetic and the picture budget. */
int bam_bitmap_fits(int depth, int w, int h);

/* create_bitmap_ex, or null for a size bam_bitmap_fits refuses. */
BITMAP *bam_create_bitmap(int depth, int w, int h);

/* The frame at (dir, frame), or null when the pair names none. */
const BAM_FRAME_S *bam_frame_at(const BAM_ANIMATION_S *bam, int dir, int frame);

/* Non-zero when frame entry e has a picture in BAM data of data_size
   bytes (a width and height of at least 1, its data inside), whether a
   frame shows it or not. */
int bam_entry_pictured(const BAM_ENTRY_S *e, int32_t data_size);

/* The bitmap a frame shows, or null. */
BITMAP *bam_frame_bitmap(const BAM_ANIMATION_S *bam, const BAM_FRAME_S *fr);

#endif
