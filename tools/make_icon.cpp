/*
** make_icon.cpp -- the desktop entry's icon: the opaque part of a picture
** (a frame kav_render wrote), centred on a clear square of SIZE pixels with
** a margin, enlarged a whole number of times where it fits, else shrunk by
** averaging, and written as an RGBA PNG.
**   make_icon FRAME.png SIZE ICON.png
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <png.h>
#include <vector>

struct ICON_PICTURE_S {  /* RGBA, 4 bytes a pixel, row after row */
  int w, h;
  std::vector<unsigned char> rgba;
};

/* 0, or -1 when the file is no PNG libpng reads. */
static int read_picture(const char *path, ICON_PICTURE_S *p) {
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path)) return -1;
  img.format = PNG_FORMAT_RGBA;
  p->w = (int)img.width;
  p->h = (int)img.height;
  p->rgba.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, NULL, p->rgba.data(), 0, NULL) ? 0 : -1;
}

/* The box of the pixels that are not fully clear: 0, or -1 when there is none. */
static int opaque_box(const ICON_PICTURE_S *p, int *x0, int *y0, int *x1, int *y1) {
  *x0 = p->w, *y0 = p->h, *x1 = -1, *y1 = -1;
  for (int y = 0; y < p->h; y++)
    for (int x = 0; x < p->w; x++)
      if (p->rgba[((size_t)y * p->w + x) * 4 + 3]) {
        if (x < *x0) *x0 = x;
        if (x > *x1) *x1 = x;
        if (y < *y0) *y0 = y;
        if (y > *y1) *y1 = y;
      }
  return *x1 < 0 ? -1 : 0;
}

/* Icon pixel (x, y) of the box [bx, bx + bw) x [by, by + bh) drawn at
   `scale` from (ox, oy): the one picture pixel under it when enlarged,
   else the average of those it covers, weighted by their alpha. */
static void icon_pixel(const ICON_PICTURE_S *p, int bx, int by, int bw, int bh, double scale,
                       int ox, int oy, int x, int y, unsigned char *out) {
  double fx0 = (x - ox) / scale, fy0 = (y - oy) / scale;
  double fx1 = (x + 1 - ox) / scale, fy1 = (y + 1 - oy) / scale;
  int sx0 = (int)fx0, sy0 = (int)fy0, sx1 = (int)(fx1 - 1e-9), sy1 = (int)(fy1 - 1e-9);
  double sum[4] = {0, 0, 0, 0}, area = 0;
  for (int sy = sy0; sy <= sy1 && sy < bh; sy++)
    for (int sx = sx0; sx <= sx1 && sx < bw; sx++) {
      double wx = (sx + 1 < fx1 ? sx + 1 : fx1) - (sx > fx0 ? sx : fx0);
      double wy = (sy + 1 < fy1 ? sy + 1 : fy1) - (sy > fy0 ? sy : fy0);
      const unsigned char *s = &p->rgba[((size_t)(by + sy) * p->w + bx + sx) * 4];
      double a = s[3] / 255.0 * wx * wy;
      for (int c = 0; c < 3; c++) sum[c] += s[c] * a;
      sum[3] += a;
      area += wx * wy;
    }
  memset(out, 0, 4);
  if (sum[3] <= 0 || area <= 0) return;
  for (int c = 0; c < 3; c++) out[c] = (unsigned char)(sum[c] / sum[3] + 0.5);
  out[3] = (unsigned char)(255 * sum[3] / area + 0.5);
}

int main(int argc, char **argv) {
  int size = argc == 4 ? atoi(argv[2]) : 0;
  if (size < 16 || size > 1024) {
    fprintf(stderr, "usage: make_icon FRAME.png SIZE ICON.png (SIZE 16 to 1024)\n");
    return 2;
  }
  ICON_PICTURE_S frame;
  int x0, y0, x1, y1;
  if (read_picture(argv[1], &frame) != 0 || opaque_box(&frame, &x0, &y0, &x1, &y1) != 0) {
    fprintf(stderr, "make_icon: %s is no PNG with an opaque pixel\n", argv[1]);
    return 1;
  }
  int bw = x1 - x0 + 1, bh = y1 - y0 + 1, room = size - 2 * (size / 16);
  int side = bw > bh ? bw : bh;
  double scale = side <= room ? (double)(room / side) : (double)room / side;
  int ow = (int)(bw * scale + 0.5), oh = (int)(bh * scale + 0.5);
  int ox = (size - ow) / 2, oy = (size - oh) / 2;
  std::vector<unsigned char> icon((size_t)size * size * 4, 0);
  for (int y = oy; y < oy + oh; y++)
    for (int x = ox; x < ox + ow; x++)
      icon_pixel(&frame, x0, y0, bw, bh, scale, ox, oy, x, y, &icon[((size_t)y * size + x) * 4]);
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = (png_uint_32)size;
  img.height = (png_uint_32)size;
  img.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&img, argv[3], 0, icon.data(), 0, NULL)) {
    fprintf(stderr, "make_icon: can't write %s : %s\n", argv[3], img.message);
    return 1;
  }
  return 0;
}
