/*
** gradients.cpp -- the gradient library: one gradient per pixel row of a
** bitmap, and a text file giving each row the number shown for it.
*/
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "bam/bam_bytes.h"
#include "layers/layers.h"
#include "msg/msg.h"
#include "os/os.h"

void gradient_shade(BITMAP *pal32, int x, int row, int *r, int *g, int *b) {
  int depth = bitmap_color_depth(pal32);
  int c = getpixel(pal32, x, row);
  *r = getr_depth(depth, c);
  *g = getg_depth(depth, c);
  *b = getb_depth(depth, c);
}

/* Row numbers as "%i" reads them from the text's `size` bytes. A failed
   read leaves the value read last (0 before any), so every row from there
   on repeats it. */
static void read_row_numbers(unsigned char *text, size_t size, int *cmap_idx, int rows) {
  /* a stream over the bytes, so that each number is taken exactly as
     fscanf takes it from the file */
  FILE *f = size > 0 ? os_bytes_stream(text, size) : NULL;
  int held = 0;
  for (int i = 0; i < rows; i++) {
    int value;
    if (f && fscanf(f, "%i\n", &value) == 1) held = value;
    if (held < 0) held = 0;
    cmap_idx[i] = held;
  }
  if (f) fclose(f);
}

/* Allegro's BMP reader trusts the file. A size whose bytes wrap its int
   arithmetic, an empty picture, and run-length streams whose runs leave a
   row or that are cut short make it write past its bitmap; a top-down
   picture's negative height and an unknown depth it takes as they stand,
   and pixels said to lie past the file's end have it read past its buffers
   or skip there a byte at a time. Only uncompressed pictures (and bit
   fields) of a usable size whose pixels start in the file reach it; what is
   no BMP at all it refuses by itself. 0 when refused. */
static int header_is_safe(const unsigned char *head, long file_size) {
  int32_t got = file_size < 54 ? (int32_t)file_size : 54;
  if (got < 2 || head[0] != 'B' || head[1] != 'M') return 1;
  uint32_t info = read_u32(head, got, 14), pixels_at = read_u32(head, got, 10);
  /* compared in 64 bits: a long has 32 on some systems */
  if (pixels_at < (uint64_t)14 + info || (uint64_t)pixels_at > (uint64_t)file_size) return 0;
  if (info == 12) {  /* the old OS/2 header: 16-bit sides */
    int w = read_u16(head, got, 18), h = read_u16(head, got, 20);
    int bits = read_u16(head, got, 24);
    return got >= 26 && (bits == 1 || bits == 4 || bits == 8 || bits == 24) && w >= 1 &&
           h >= 1 && h <= GRADIENT_ROWS_MAX && bam_bitmap_fits(32, w, h);
  }
  if (info != 40) return 0;  /* none other is read the same way */
  int64_t w = read_s32(head, got, 18), h = read_s32(head, got, 22);
  int bits = read_u16(head, got, 28);
  uint32_t packing = read_u32(head, got, 30), colours = read_u32(head, got, 46);
  int depth_known = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  int packing_safe = packing == 0 || (packing == 3 && (bits == 16 || bits == 32));
  return got >= 54 && depth_known && packing_safe && colours <= 256 && w >= 1 && h >= 1 &&
         h <= GRADIENT_ROWS_MAX && bam_bitmap_fits(32, (int)w, (int)h);
}

/* A library file read whole, when it is a regular file of at most
   GRADIENT_FILE_MAX bytes: 0, or -1 after "can't load NAME", with the
   reason when it is not that the file is missing or unreadable. */
static int read_library_file(const char *name, OS_BYTES_S *got) {
  if (os_read_file(name, GRADIENT_FILE_MAX, got) == 0) return 0;
  int cause = errno;
  std::string shown_name = msg_name(name);
  const char *shown = shown_name.c_str();
  switch (got->failure) {
    case OS_READ_OPEN: kav_msg("can't load %s\n", shown); break;
    case OS_READ_FOLDER:
    case OS_READ_NOT_REGULAR: kav_msg("can't load %s : not a regular file\n", shown); break;
    case OS_READ_TOO_BIG:
      kav_msg("can't load %s : too big (%lli bytes, at most %i)\n", shown,
              (long long)got->length, GRADIENT_FILE_MAX);
      break;
    case OS_READ_MEMORY:
      kav_msg("can't load %s : no memory for its %lli bytes\n", shown, (long long)got->length);
      break;
    default: kav_msg("can't load %s : %s\n", shown, strerror(cause ? cause : EIO)); break;
  }
  return -1;
}

/* The picture decoded from the file's bytes, or null. */
static BITMAP *decode_library_picture(const OS_BYTES_S *got) {
  long size = (long)got->size;
  return header_is_safe(got->data, size)
             ? layers_decode_picture(got->data, size, LAYERS_PICTURE_BMP, NULL)
             : NULL;
}

int load_gradient_library(const char *bmp_name, const char *idx_name,
                          BITMAP **pal32, int **cmap_idx, LAYER_S *layers) {
  OS_BYTES_S got;
  if (read_library_file(bmp_name, &got) != 0) return -1;
  BITMAP *lib = decode_library_picture(&got);
  free(got.data);
  /* no rows breaks the layout's division; past 32768 a row can't be reached */
  if (!lib || lib->w < 1 || lib->h < 1 || lib->h > GRADIENT_ROWS_MAX) {
    if (lib) destroy_bitmap(lib);
    kav_msg("can't load %s\n", msg_name(bmp_name).c_str());
    return -1;
  }
  *pal32 = lib;
  int rows = lib->h;
  layers_fit_rows(layers, rows);

  OS_BYTES_S text;
  if (read_library_file(idx_name, &text) != 0) return -1;
  int *idx = (int *)malloc((size_t)rows * sizeof(int));
  if (!idx) {
    free(text.data);
    kav_msg("can't allocate %i bytes for cmap idx\n", rows * (int)sizeof(int));
    return -1;
  }
  read_row_numbers(text.data, (size_t)text.size, idx, rows);
  free(text.data);
  *cmap_idx = idx;
  return 0;
}

int layers_load_gradient_folder(const std::string &dir, BITMAP **pal32, int **cmap_idx,
                                LAYER_S *layers) {
  return load_gradient_library((dir + "/pal32.bmp").c_str(), (dir + "/pal32idx.txt").c_str(),
                               pal32, cmap_idx, layers);
}
