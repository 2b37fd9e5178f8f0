/*
** library_fixture.h -- gradient libraries for the layer tests: memory
** bitmaps whose every shade tells where it stands, and their files.
*/
#ifndef KAV_TEST_LIBRARY_FIXTURE_H
#define KAV_TEST_LIBRARY_FIXTURE_H

#include <stdio.h>
#include <string>
#include <allegro.h>
#include <gtest/gtest.h>

/* Shade (x, y) for x, y < 64: cut to 6 bits it reads (x, y, 63 - x); the
   low bits are set so that rounding instead of cutting would show. */
inline int coded_shade(int x, int y) {
  return makecol(x * 4 + 3, y * 4 + 3, 255 - x * 4);
}

/* A library in the current colour depth; shade(x, y) gives each colour. */
template <class F>
BITMAP *make_library(int shades, int rows, F shade) {
  BITMAP *lib = create_bitmap(shades, rows);
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < shades; x++) putpixel(lib, x, y, shade(x, y));
  return lib;
}

inline BITMAP *coded_library(int shades, int rows) {
  return make_library(shades, rows, coded_shade);
}

/* Write a library as a 24-bit BMP, as a paint program would. */
inline void save_library(const std::string &path, BITMAP *lib) {
  BITMAP *file_bmp = create_bitmap_ex(24, lib->w, lib->h);
  blit(lib, file_bmp, 0, 0, 0, 0, lib->w, lib->h);
  PALETTE pal;
  get_palette(pal);
  ASSERT_EQ(save_bitmap(path.c_str(), file_bmp, pal), 0) << path;
  destroy_bitmap(file_bmp);
}

inline void save_text(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  fprintf(f, "%s", text.c_str());
  fclose(f);
}

#endif
