/*
** png.cpp -- an 8-bit image as a small indexed PNG: the palette only as long
** as the highest index shown, tRNS only up to the last entry shown that is
** not opaque, the fewest bits a pixel, and the image data deflated (zlib
** level 9) the way of a few tried that gives the fewest bytes.
*/
#include <stdlib.h>
#include <string.h>
#include <vector>
#include <zlib.h>
#include "bam/bam.h"
#include "render/render.h"

typedef std::vector<unsigned char> PNG_BYTES;

struct PNG_ROWS_S {    /* the image as the PNG's rows */
  BITMAP *bmp;
  int depth;           /* bits a pixel: 1, 2, 4 or 8 */
  size_t row_bytes;
  int filtered;        /* 0: every row unfiltered; else each by the filter chosen for it */
  PNG_BYTES line, prev, tried[5];  /* a row packed, the one above, the row through each filter */
};

/* Row y packed at rows->depth bits a pixel into rows->line. */
static void pack_row(PNG_ROWS_S *rows, int y) {
  const unsigned char *src = rows->bmp->line[y];
  unsigned char *dst = rows->line.data();
  int depth = rows->depth, w = rows->bmp->w;
  if (depth == 8) {
    memcpy(dst, src, (size_t)w);
    return;
  }
  memset(dst, 0, rows->row_bytes);
  for (int x = 0; x < w; x++) dst[x * depth / 8] |= (unsigned char)(src[x] << (8 - depth - x * depth % 8));
}

/* What a filtered row is judged by: its bytes as signed values, added up
   whole; the smallest sum tends to deflate smallest. */
static unsigned long row_sum(const PNG_BYTES &row) {
  unsigned long sum = 0;
  for (unsigned char v : row) sum += v < 128 ? v : 256 - v;
  return sum;
}

static int paeth(int a, int b, int c) {
  int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/* Row y as the PNG stores it: its filter type, then its bytes through that
   filter (a byte a pixel or less: the neighbour is the byte before). */
static const unsigned char *filtered_row(PNG_ROWS_S *rows, int y, unsigned char *type) {
  pack_row(rows, y);
  *type = 0;
  if (!rows->filtered) return rows->line.data();
  const unsigned char *cur = rows->line.data(), *up = rows->prev.data();
  size_t n = rows->row_bytes;
  rows->tried[0] = rows->line;
  for (size_t i = 0; i < n; i++) {
    int left = i > 0 ? cur[i - 1] : 0, corner = i > 0 ? up[i - 1] : 0;
    rows->tried[1][i] = (unsigned char)(cur[i] - left);
    rows->tried[2][i] = (unsigned char)(cur[i] - up[i]);
    rows->tried[3][i] = (unsigned char)(cur[i] - (left + up[i]) / 2);
    rows->tried[4][i] = (unsigned char)(cur[i] - paeth(left, up[i], corner));
  }
  unsigned long best = row_sum(rows->tried[0]);
  for (unsigned char t = 1; t < 5; t++) {
    unsigned long sum = row_sum(rows->tried[t]);
    if (sum < best) best = sum, *type = t;
  }
  rows->prev.swap(rows->line);
  rows->line.resize(n);
  return rows->tried[*type].data();
}

/* Bytes of room deflate writes into, one step at a time: the tries so far
   grow by no more than that past `most`. */
enum { OUT_STEP = 1 << 16 };

/* The stream z ready for a try with `strategy` (its room to write in at
   `room`): reset, which is quick, or made anew where deflateParams wrote
   into it (zlib before 1.2.12 flushes there). 0 / -1. */
static int restart(z_stream *z, int strategy, int window, unsigned char *room) {
  z->next_out = room;
  z->avail_out = OUT_STEP;
  if (deflateReset(z) == Z_OK && deflateParams(z, 9, strategy) == Z_OK && z->total_out == 0)
    return 0;
  deflateEnd(z);
  *z = z_stream{};
  return deflateInit2(z, 9, Z_DEFLATED, window, 8, strategy) == Z_OK ? 0 : -1;
}

/* The rows deflated through z at level 9 with `strategy` into *out, given
   up once more than `most` bytes come out. 0, 1 when given up, -1 when
   zlib failed. */
static int deflate_rows(z_stream *z, PNG_ROWS_S *rows, int strategy, int window, size_t most,
                        PNG_BYTES *out) {
  unsigned char room[OUT_STEP];
  if (restart(z, strategy, window, room) != 0) return -1;
  std::fill(rows->prev.begin(), rows->prev.end(), 0);
  out->clear();
  /* room for all it may come to, taken as it is written: never grown by copying */
  size_t bound = deflateBound(z, (uLong)((rows->row_bytes + 1) * (size_t)rows->bmp->h));
  out->reserve((bound < most ? bound : most) + OUT_STEP);
  int r = Z_OK;
  for (int y = 0; y <= rows->bmp->h && r == Z_OK && out->size() <= most; y++) {
    unsigned char type = 0;
    const unsigned char *row = y < rows->bmp->h ? filtered_row(rows, y, &type) : NULL;
    for (int part = 0; part < 2 && r == Z_OK; part++) {  /* the filter type, then the row */
      z->next_in = (Bytef *)(part == 0 ? &type : row);
      z->avail_in = (uInt)(!row ? 0 : part == 0 ? 1 : rows->row_bytes);
      do {  /* all of it in, and at the end all out */
        z->next_out = room;
        z->avail_out = OUT_STEP;
        r = deflate(z, row ? Z_NO_FLUSH : Z_FINISH);
        out->insert(out->end(), room, room + (OUT_STEP - z->avail_out));
      } while (r == Z_OK && (z->avail_in > 0 || (!row && z->avail_out == 0)));
      if (!row) break;
    }
  }
  if (r != Z_OK && r != Z_STREAM_END) return -1;
  return out->size() > most ? 1 : 0;
}

struct PNG_TRIES_S {   /* the tries so far, and the fewest bytes among them */
  z_stream z;          /* one stream for all of them */
  int window;          /* bits of zlib's window: no larger than the data needs */
  PNG_BYTES best, tried;
  int failed;
};

/* One more try: the rows filtered or not, with `strategy`, kept when it
   gives fewer bytes than the best so far. Non-zero when it was kept. */
static int try_rows(PNG_TRIES_S *t, PNG_ROWS_S *rows, int filtered, int strategy) {
  rows->filtered = filtered;
  size_t most = t->best.empty() ? (size_t)-1 : t->best.size() - 1;
  int r = deflate_rows(&t->z, rows, strategy, t->window, most, &t->tried);
  t->failed |= r < 0;
  if (r != 0) return 0;
  t->best.swap(t->tried);
  return 1;
}

/* The image data deflated, the fewest bytes of the tries in *out. Level 9
   is slow, so each try is made where it may win: unfiltered (as libpng
   advises for palettes) with zlib's usual matching and runs alone, and
   where runs beat matching, matching without its short matches; filtered
   rows with runs alone, and with matching only where the filtered rows
   beat every try before. Huffman codes alone, which win where matching
   finds little, are tried on images of few entries and on filtered rows
   where runs did well. */
static int deflate_image(PNG_ROWS_S *rows, int entries, PNG_BYTES *out) {
  PNG_TRIES_S t = {};
  size_t raw = (rows->row_bytes + 1) * (size_t)rows->bmp->h;
  int few = entries <= 16;
  t.window = 15;
  while (t.window > 9 && raw + 262 <= (size_t)1 << (t.window - 1)) t.window--;
  if (deflateInit2(&t.z, 9, Z_DEFLATED, t.window, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
  try_rows(&t, rows, 0, Z_DEFAULT_STRATEGY);
  if (few) try_rows(&t, rows, 0, Z_HUFFMAN_ONLY);
  if (try_rows(&t, rows, 0, Z_RLE)) try_rows(&t, rows, 0, Z_FILTERED);
  int filtering_pays = try_rows(&t, rows, 1, Z_RLE);
  if (filtering_pays || few) filtering_pays |= try_rows(&t, rows, 1, Z_HUFFMAN_ONLY);
  if (filtering_pays) {
    try_rows(&t, rows, 1, Z_DEFAULT_STRATEGY);
    try_rows(&t, rows, 1, Z_FILTERED);
  }
  deflateEnd(&t.z);
  if (t.failed || t.best.empty()) return -1;
  out->swap(t.best);
  return 0;
}

static const size_t IDAT_MAX = (size_t)1 << 30;  /* a chunk holds less than 2 GiB */

static void put_u32(PNG_BYTES *out, uint32_t v) {
  const unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16),
                              (unsigned char)(v >> 8), (unsigned char)v};
  out->insert(out->end(), b, b + 4);
}

/* A chunk: its length, type, data and the CRC of type and data. */
static void put_chunk(PNG_BYTES *out, const char *type, const unsigned char *data, size_t n) {
  put_u32(out, (uint32_t)n);
  out->insert(out->end(), type, type + 4);
  if (n) out->insert(out->end(), data, data + n);
  uLong crc = crc32(0, (const Bytef *)type, 4);
  if (n) crc = crc32(crc, data, (uInt)n);  /* a null buffer would start the CRC again */
  put_u32(out, (uint32_t)crc);
}

int render_encode_indexed_png(BITMAP *bmp, const RGB *pal, const unsigned char *alpha,
                              std::vector<unsigned char> *out) {
  if (bmp->w <= 0 || bmp->h <= 0) return -1;  /* a PNG has a pixel at least */
  unsigned char shown[256] = {0};
  for (int y = 0; y < bmp->h; y++)
    for (int x = 0; x < bmp->w; x++) shown[bmp->line[y][x]] = 1;
  int entries = 256, depth = 1;
  while (entries > 1 && !shown[entries - 1]) entries--;
  while ((1 << depth) < entries) depth *= 2;
  PNG_ROWS_S rows;
  rows.bmp = bmp;
  rows.depth = depth;
  rows.row_bytes = ((size_t)bmp->w * depth + 7) / 8;
  rows.line.resize(rows.row_bytes);
  rows.prev.resize(rows.row_bytes);
  for (PNG_BYTES &t : rows.tried) t.resize(rows.row_bytes);
  PNG_BYTES data;
  if (deflate_image(&rows, entries, &data) != 0) return -1;
  PNG_BYTES head;
  put_u32(&head, (uint32_t)bmp->w);
  put_u32(&head, (uint32_t)bmp->h);
  head.insert(head.end(), {(unsigned char)depth, 3, 0, 0, 0});  /* indexed; deflate, filters of
                                                                    type 0, not interlaced */
  unsigned char colours[3 * 256], trns[256];
  size_t opaque_from = 0;  /* tRNS stops after the last entry shown not opaque */
  for (int i = 0; i < entries; i++) {
    colours[3 * i] = (unsigned char)bam_8bit(pal[i].r);
    colours[3 * i + 1] = (unsigned char)bam_8bit(pal[i].g);
    colours[3 * i + 2] = (unsigned char)bam_8bit(pal[i].b);
    trns[i] = alpha && shown[i] ? alpha[i] : 255;
    if (trns[i] != 255) opaque_from = (size_t)i + 1;
  }
  static const unsigned char SIGNATURE[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
  out->assign(SIGNATURE, SIGNATURE + 8);
  put_chunk(out, "IHDR", head.data(), head.size());
  put_chunk(out, "PLTE", colours, 3 * (size_t)entries);
  if (opaque_from > 0) put_chunk(out, "tRNS", trns, opaque_from);
  for (size_t at = 0; at < data.size(); at += IDAT_MAX)
    put_chunk(out, "IDAT", data.data() + at, data.size() - at < IDAT_MAX ? data.size() - at : IDAT_MAX);
  put_chunk(out, "IEND", NULL, 0);
  return 0;
}
