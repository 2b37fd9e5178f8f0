/*
** bam_pixels.cpp -- frame pictures: raw and run-length encoded pixel data
** written straight into the rows of 8-bit memory bitmaps.
*/
#include <stdio.h>
#include <string.h>
#include "bam/bam.h"
#include "bam/bam_bytes.h"

int bam_transparent_index(const BAM_PAL_ENTRY_S *bam_pal) {
  for (int i = 0; i < 256; i++)
    if (bam_pal[i].r == 0 && bam_pal[i].g == 255 && bam_pal[i].b == 0) return i;
  return 0;
}

int decode_rle(BITMAP *bmp, const unsigned char *data, int marker, long readable) {
  const int w = bmp->w, h = bmp->h;
  int x = 0, y = 0;
  long j = 0;
  if (readable <= 0) return -1;
  unsigned char *row = bmp->line[0];
  for (;;) {
    int b = data[j++];
    if (b == marker) {
      if (j >= readable) return -1;
      x += data[j++] + 1;  /* skipped pixels keep the clear colour */
    } else {
      row[x++] = (unsigned char)b;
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

int bam_decode_entry(BITMAP **bmp, int i, const unsigned char *entry,
                     const unsigned char *data, int32_t size,
                     int marker, int transparent) {
  const int32_t el = 12;  /* the entry's own 12 bytes */
  int w = read_s16(entry, el, 0);
  int h = read_s16(entry, el, 2);
  uint32_t word = read_u32(entry, el, 8);
  if (w < 1 || h < 1) return 0;

  BITMAP *pic = create_bitmap_ex(8, w, h);
  if (!pic) {
    printf("can't create BITMAP of frame %i\n", i);
    return -1;
  }
  int64_t off = word & 0x7fffffffu;
  if (off >= size) {  /* no picture, and no complaint */
    destroy_bitmap(pic);
    return 0;
  }
  if (word & 0x80000000u) {
    int64_t end = off + (int64_t)w * h;
    if (end > size) {
      printf("bam_decode_frames() : end frame data offset (%li) is behind EOF (%li)\n",
             (long)end, (long)size);
      destroy_bitmap(pic);
      return -1;
    }
    for (int y = 0; y < h; y++) memcpy(pic->line[y], data + off + (int64_t)y * w, w);
  } else {
    clear_to_color(pic, transparent);
    if (decode_rle(pic, data + off, marker, (long)(size - off)) != 0) {
      printf("bam_decode_frames() : can't uncompress frame %i pixels\n", i);
      destroy_bitmap(pic);
      return -1;
    }
  }
  bmp[i] = pic;
  return 0;
}
