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

struct BAM_ANIM_S {
  int dir_count;
  BAM_DIR_S *dirs;
  int x_min, y_min, w, h, x_max, y_max;  /* box over all directions */
  int bmp_count;
  BITMAP **bmp;        /* one 8-bit picture per frame entry, or null */
};

struct BAM_ANIMATION_S {
  int has_pal;
  BAM_PAL_ENTRY_S *bam_pal;  /* 256 entries */
  RGB *pal;                  /* 256 entries, 6-bit components (a PALETTE) */
  BAM_ANIM_S *anim;
};

/* Release a whole tree, half-built ones included; accepts null; returns 0. */
int free_bam(BAM_ANIMATION_S *bam);

/* Bounding boxes: the first item sets the box, later ones extend it. */
void bam_dir_add_frame(BAM_DIR_S *dir, const BAM_FRAME_S *fr, int first);
void bam_anim_add_dir(BAM_ANIM_S *anim, const BAM_DIR_S *dir, int first);

/* Read a whole file into a heap buffer; *size gets its length. Null on failure. */
unsigned char *read_file_in_mem(const char *name, int32_t *size);

/* Decode a plain or "BAMC" file's bytes into a new tree. Null on failure. */
BAM_ANIMATION_S *decode_bam(const unsigned char *buf, int32_t size);

/* The BAM data of a file's bytes: the bytes themselves, or for "BAMC" the
   inflated content in *unpacked (the caller frees it). 0 / -1 after a message. */
int bam_unpack(const unsigned char *buf, int32_t size, const unsigned char **data,
               int32_t *data_size, unsigned char **unpacked);

/* zlib's uncompress with messages; *dst_len: capacity in, bytes made out. 0 / -1. */
int uncompress_bam(const unsigned char *src, int32_t src_len,
                   unsigned char *dst, int32_t *dst_len);

/* Check and decode BAM data into a zeroed record. 0 / -1 (caller frees). */
int bam_decode_frames(BAM_ANIMATION_S *bam, const unsigned char *data, int32_t size);

/* Fill a cleared 8-bit bitmap from run-length data of `readable` bytes.
   0 when the picture is full, -1 when the bytes ran out first. */
int decode_rle(BITMAP *bmp, const unsigned char *data, int marker, long readable);

/* First palette entry of exactly (0, 255, 0), else 0. */
int bam_transparent_index(const BAM_PAL_ENTRY_S *bam_pal);

struct BAM_PICTURES_S {     /* what decoding the frame entries' pictures needs */
  BITMAP **bmp;              /* the table being filled */
  const unsigned char *data; /* the BAM data */
  int32_t size;
  int marker, transparent;   /* run-length marker, clear colour */
  int64_t budget;            /* bytes that pictures may still take */
};

/* Decode frame entry i (12 bytes at `entry`) into bmp[i]. 0 / -1 after a message. */
int bam_decode_entry(BAM_PICTURES_S *pics, int i, const unsigned char *entry);

/* Whether the pictures of n entries (12 bytes each from `entries`) fit the
   budget together: -1 after "can't create BITMAP of frame %i" for the first
   that would not, found before any bitmap is made; else 0. */
int bam_pictures_fit(const BAM_PICTURES_S *pics, const unsigned char *entries, int n);

/* Bytes that one load's pictures may take: what the machine has free, or the
   limit set here when above 0 (the fuzzers set one). */
int64_t bam_picture_budget(void);
void bam_set_picture_budget(int64_t bytes);

/* Non-zero when Allegro can make a bitmap of that depth and size: no side
   negative, its bytes within Allegro's int arithmetic and the budget. */
int bam_bitmap_fits(int depth, int w, int h);

/* create_bitmap_ex, or null for a size bam_bitmap_fits refuses. */
BITMAP *bam_create_bitmap(int depth, int w, int h);

/* The frame at (dir, frame), or null when the pair names none. */
const BAM_FRAME_S *bam_frame_at(const BAM_ANIMATION_S *bam, int dir, int frame);

/* The bitmap a frame shows, or null. */
BITMAP *bam_frame_bitmap(const BAM_ANIMATION_S *bam, const BAM_FRAME_S *fr);

#endif
