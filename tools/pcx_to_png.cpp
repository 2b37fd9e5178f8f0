/*
** pcx_to_png.cpp -- turns a picture the viewer wrote (PCX, any depth) into
** an RGB PNG, for the README.  pcx_to_png IN.pcx OUT.png
*/
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>
#include <allegro.h>
#include <png.h>

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: pcx_to_png IN.pcx OUT.png\n");
    return 2;
  }
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(32);
  PALETTE pal;
  BITMAP *bmp = load_pcx(argv[1], pal);
  if (!bmp) {
    fprintf(stderr, "pcx_to_png: can't read %s\n", argv[1]);
    return 1;
  }
  select_palette(pal);
  FILE *f = fopen(argv[2], "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  if (!f || !info || setjmp(png_jmpbuf(png))) {
    fprintf(stderr, "pcx_to_png: can't write %s\n", argv[2]);
    return 1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, bmp->w, bmp->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  int depth = bitmap_color_depth(bmp);
  std::vector<png_byte> row(3 * (size_t)bmp->w);
  for (int y = 0; y < bmp->h; y++) {
    for (int x = 0; x < bmp->w; x++) {
      int c = getpixel(bmp, x, y);
      row[3 * x] = (png_byte)getr_depth(depth, c);
      row[3 * x + 1] = (png_byte)getg_depth(depth, c);
      row[3 * x + 2] = (png_byte)getb_depth(depth, c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, NULL);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  destroy_bitmap(bmp);
  return 0;
}
END_OF_MAIN()
