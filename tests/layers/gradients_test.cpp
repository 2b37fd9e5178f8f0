/*
** Gradient library: the bitmap and its row numbers, the rows of the layers
** brought into range, and the files that are refused.
*/
#include <stdlib.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "layers/layers.h"
#include "library_fixture.h"
#include "support/headless.h"

namespace {

struct Loaded {
  int result;
  BITMAP *pal32;
  int *cmap_idx;
  std::string out;
};

Loaded load(const std::string &bmp, const std::string &idx, LAYER_S *layers) {
  Loaded r{0, nullptr, nullptr, ""};
  r.out = capture_messages([&] {
    r.result = load_gradient_library(bmp.c_str(), idx.c_str(), &r.pal32, &r.cmap_idx, layers);
  });
  return r;
}

void release(Loaded &r) {
  if (r.pal32) destroy_bitmap(r.pal32);
  free(r.cmap_idx);
}

/* A library of `rows` rows of 32 shades and the given text beside it. */
struct Library {
  std::string bmp, idx;
};

Library write_library(int rows, const std::string &text) {
  std::string dir = scratch_dir();
  Library l{dir + "/pal32.bmp", dir + "/pal32idx.txt"};
  BITMAP *lib = coded_library(32, rows);
  save_library(l.bmp, lib);
  destroy_bitmap(lib);
  save_text(l.idx, text);
  return l;
}

std::string lines(int from, int count) {
  std::string s;
  for (int i = 0; i < count; i++) s += std::to_string(from + i) + "\n";
  return s;
}

class Gradients : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_allegro();
    init_layer_table(layers);
  }
  LAYER_S layers[LAYER_COUNT];
};

struct NumbersCase {
  const char *what;
  std::string text;
  std::vector<int> first;  /* numbers of the first rows */
  int rest;                /* number of every later row ... */
  int plus_row;            /* ... plus the row's index when 1 */
};

TEST_F(Gradients, RowNumbersReadAsPercentI) {
  const NumbersCase cases[] = {
    {"signs, octal and hex", "5\n6\n-3\n+7\n010\n0x1F\n0X1f\n-0x10\n" + lines(8, 56),
     {5, 6, 0, 7, 8, 31, 31, 0}, 0, 1},
    {"ten numbers for 64 rows", lines(100, 10), {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}, 109, 0},
    {"ten numbers, the last negative", lines(100, 9) + "-5\n", {100, 101, 102, 103, 104, 105, 106, 107, 108}, 0, 0},
    {"a word on the fifth line", "11\n12\n13\n14\nhello\n15\n16\n", {11, 12, 13, 14}, 14, 0},
    {"100 numbers for 64 rows", lines(1000, 100), {}, 1000, 1},
    {"white space of any kind", "1 2\n\n  3\t4\r\n", {1, 2, 3, 4}, 4, 0},
    {"an empty file", "", {}, 0, 0},
    {"a word first", "none\n1\n2\n", {}, 0, 0},
  };
  for (const NumbersCase &c : cases) {
    Library l = write_library(64, c.text);
    Loaded r = load(l.bmp, l.idx, layers);
    ASSERT_EQ(r.result, 0) << c.what << ": " << r.out;
    EXPECT_EQ(r.out, "") << c.what;
    ASSERT_NE(r.cmap_idx, nullptr) << c.what;
    for (int i = 0; i < 64; i++) {
      int want = i < (int)c.first.size() ? c.first[i] : c.rest + c.plus_row * i;
      EXPECT_EQ(r.cmap_idx[i], want) << c.what << ", row " << i;
    }
    release(r);
  }
}

TEST_F(Gradients, LoadsShadesInTheCurrentDepth) {
  Library l = write_library(64, lines(0, 64));
  Loaded r = load(l.bmp, l.idx, layers);
  ASSERT_EQ(r.result, 0) << r.out;
  ASSERT_NE(r.pal32, nullptr);
  EXPECT_EQ(r.pal32->w, 32);
  EXPECT_EQ(r.pal32->h, 64);
  EXPECT_EQ(bitmap_color_depth(r.pal32), 32);
  for (int y : {0, 17, 63})
    for (int x : {0, 9, 31}) {
      int red, green, blue;
      gradient_shade(r.pal32, x, y, &red, &green, &blue);
      EXPECT_EQ(red, x * 4 + 3) << x << ", " << y;
      EXPECT_EQ(green, y * 4 + 3) << x << ", " << y;
      EXPECT_EQ(blue, 255 - x * 4) << x << ", " << y;
    }
  release(r);
}

TEST_F(Gradients, BringsLayerRowsIntoRange) {
  const int16_t before[LAYER_COUNT] = {99, 70, 63, -1, 0, 64};
  const int16_t after[LAYER_COUNT] = {99, 0, 63, 0, 0, 0};
  for (int k = 0; k < LAYER_COUNT; k++) layers[k].row = before[k];
  Library l = write_library(64, lines(0, 64));
  Loaded r = load(l.bmp, l.idx, layers);
  ASSERT_EQ(r.result, 0) << r.out;
  for (int k = 0; k < LAYER_COUNT; k++) EXPECT_EQ(layers[k].row, after[k]) << "layer " << k;
  release(r);

  for (int k = 1; k < LAYER_COUNT; k++) layers[k].row = (int16_t)(k - 1);
  l = write_library(1, "7\n");
  r = load(l.bmp, l.idx, layers);
  ASSERT_EQ(r.result, 0) << r.out;
  for (int k = 1; k < LAYER_COUNT; k++) EXPECT_EQ(layers[k].row, 0) << "layer " << k;
  EXPECT_EQ(r.cmap_idx[0], 7);
  release(r);
}

/* A 24-bit BMP header with the given size and no pixel data to speak of. */
void write_bmp_header(const std::string &path, int w, int h) {
  std::vector<uint8_t> b(54 + 64, 0);
  auto put32 = [&](size_t at, int v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)((v >> (8 * i)) & 0xff);
  };
  b[0] = 'B'; b[1] = 'M';
  put32(2, (int)b.size()); put32(10, 54); put32(14, 40); put32(18, w); put32(22, h);
  b[26] = 1; b[28] = 24;
  write_bytes(path, b);
}

TEST_F(Gradients, RefusesWhatItCannotUse) {
  std::string dir = scratch_dir();
  std::string idx = dir + "/idx.txt";
  save_text(idx, lines(0, 10));

  /* missing picture: the text file is not even looked at */
  Loaded r = load(dir + "/none.bmp", dir + "/none.txt", layers);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.out, "can't load " + dir + "/none.bmp\n");
  EXPECT_EQ(r.pal32, nullptr);
  EXPECT_EQ(r.cmap_idx, nullptr);

  save_text(dir + "/text.bmp", "not a picture\n");
  write_bmp_header(dir + "/no_rows.bmp", 32, 0);
  write_bmp_header(dir + "/no_shades.bmp", 0, 4);
  BITMAP *tall = create_bitmap(1, GRADIENT_ROWS_MAX + 1);
  clear_bitmap(tall);
  save_library(dir + "/tall.bmp", tall);
  destroy_bitmap(tall);
  for (const char *name : {"/text.bmp", "/no_rows.bmp", "/no_shades.bmp", "/tall.bmp"}) {
    r = load(dir + name, idx, layers);
    EXPECT_EQ(r.result, -1) << name;
    EXPECT_EQ(r.out, "can't load " + dir + name + "\n");
    EXPECT_EQ(r.pal32, nullptr) << name;
    EXPECT_EQ(r.cmap_idx, nullptr) << name;
  }

  /* missing text: the picture is kept for its owner to release */
  Library l = write_library(4, "");
  r = load(l.bmp, dir + "/none.txt", layers);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.out, "can't load " + dir + "/none.txt\n");
  EXPECT_NE(r.pal32, nullptr);
  EXPECT_EQ(r.cmap_idx, nullptr);
  release(r);

  /* what is not a regular file is refused at once: a FIFO with no writer
     would hold the program, an endless device fill its memory */
  std::vector<const char *> names = {"/"};
  if (TEST_UNIX) {
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zero").c_str()), 0);
    names.insert(names.end(), {"/fifo", "/zero"});
  }
  for (const char *name : names) {
    r = load(dir + name, idx, layers);
    EXPECT_EQ(r.result, -1) << name;
    EXPECT_EQ(r.out, "can't load " + dir + name + " : not a regular file\n");
    r = load(l.bmp, dir + name, layers);
    EXPECT_EQ(r.result, -1) << name;
    EXPECT_EQ(r.out, "can't load " + dir + name + " : not a regular file\n");
    EXPECT_EQ(r.cmap_idx, nullptr) << name;
    release(r);
  }
}

/* A Windows BMP header (40-byte info block) and `data` after it. */
std::vector<uint8_t> bmp_head(int w, int h, int bits, int packing, uint32_t colours,
                              size_t data = 64, int info = 40) {
  std::vector<uint8_t> b(54 + data, 0x11);
  auto put = [&](size_t at, int64_t v, int n) {
    for (int i = 0; i < n; i++) b[at + i] = (uint8_t)(v >> (8 * i));
  };
  b[0] = 'B'; b[1] = 'M';
  put(2, (int64_t)b.size(), 4); put(6, 0, 4); put(10, 54, 4); put(14, info, 4);
  put(18, w, 4); put(22, h, 4); put(26, 1, 2); put(28, bits, 2); put(30, packing, 4);
  put(34, 0, 4); put(38, 2835, 4); put(42, 2835, 4); put(46, colours, 4); put(50, 0, 4);
  return b;
}

/* Allegro's BMP reader trusts the file: sizes whose bytes wrap its int
   arithmetic, empty pictures and its run-length readers (runs that leave a
   row, streams cut short) have it write past its bitmap. Such files are
   refused before it reads them; what it reads safely still loads. */
TEST_F(Gradients, FilesAllegroWouldReadUnsafelyAreRefused) {
  std::string dir = scratch_dir();
  std::string idx = dir + "/idx.txt";
  save_text(idx, lines(0, 10));
  std::vector<uint8_t> os2 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0,
                              12, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 24, 0};
  os2.resize(200, 0x55);
  std::vector<uint8_t> rle8 = bmp_head(4, 4, 8, 1, 0);
  for (size_t i = 54; i + 1 < rle8.size(); i += 2) rle8[i] = 7;  /* runs of 7 on rows of 4 */
  struct Case { const char *name; std::vector<uint8_t> bytes; } cases[] = {
    {"wraps.bmp", bmp_head(100000, 30000, 24, 0, 0)},  /* 9e9 bytes at 24 bits */
    {"top_down.bmp", bmp_head(7, -248, 24, 0, 0)},  /* a negative height to Allegro */
    {"top_down_too_big.bmp", bmp_head(20000, -30000, 24, 0, 0)},
    {"2_gib_in_32_bits.bmp", bmp_head(16384, 32768, 24, 0, 0)},
    {"negative_width.bmp", bmp_head(-1, 5, 24, 0, 0)},
    {"most_negative_height.bmp", bmp_head(4, INT32_MIN, 24, 0, 0)},
    {"no_width_run_length.bmp", bmp_head(0, 0, 8, 1, 0)},
    {"run_length_8.bmp", rle8},
    {"run_length_4.bmp", bmp_head(4, 4, 4, 2, 0)},
    {"depth_7.bmp", bmp_head(4, 4, 7, 0, 0)},
    {"colours_past_256.bmp", bmp_head(4, 4, 8, 0, 0xffffff00u)},
    {"header_v4.bmp", bmp_head(4, 4, 24, 0, 0, 64, 108)},
    {"header_cut_short.bmp", std::vector<uint8_t>(rle8.begin(), rle8.begin() + 20)},
    {"pixels_past_the_end.bmp", [] { auto b = bmp_head(7, 1280, 24, 0, 0, 22); b[13] = 0x80; return b; }()},
    {"pixels_2_gib_on.bmp", [] { auto b = bmp_head(7, 5, 24, 0, 0); b[13] = 0x7f; return b; }()},
    {"pixels_inside_the_header.bmp", [] { auto b = bmp_head(7, 5, 24, 0, 0); b[10] = 10; return b; }()},
    {"os2_65535_squared.bmp", os2},  /* the old header's 16-bit sides */
  };
  for (const Case &c : cases) {
    write_bytes(dir + "/" + c.name, c.bytes);
    Loaded r = load(dir + "/" + c.name, idx, layers);
    EXPECT_EQ(r.result, -1) << c.name;
    EXPECT_EQ(r.out, "can't load " + dir + "/" + c.name + "\n");
    EXPECT_EQ(r.pal32, nullptr) << c.name;
  }
  /* uncompressed 8-bit with its palette, and bit fields: read as ever */
  BITMAP *indexed = create_bitmap_ex(8, 3, 2);
  clear_to_color(indexed, 5);
  PALETTE pal;
  for (int i = 0; i < 256; i++) pal[i].r = pal[i].g = pal[i].b = (unsigned char)(i / 4);
  ASSERT_EQ(save_bitmap((dir + "/indexed.bmp").c_str(), indexed, pal), 0);
  destroy_bitmap(indexed);
  std::vector<uint8_t> fields = bmp_head(2, 2, 32, 3, 0, 12 + 16);
  for (int i = 0; i < 3; i++)
    for (int k = 0; k < 4; k++) fields[54 + 4 * i + k] = (uint8_t)((0xff << (8 * (2 - i))) >> (8 * k));
  write_bytes(dir + "/fields.bmp", fields);
  for (const char *name : {"indexed.bmp", "fields.bmp"}) {
    Loaded r = load(dir + "/" + name, idx, layers);
    EXPECT_EQ(r.result, 0) << name << ": " << r.out;
    release(r);
  }
}

TEST_F(Gradients, TakesTheLargestReachableLibrary) {
  std::string dir = scratch_dir();
  BITMAP *tall = create_bitmap(1, GRADIENT_ROWS_MAX);
  clear_bitmap(tall);
  save_library(dir + "/tall.bmp", tall);
  destroy_bitmap(tall);
  save_text(dir + "/idx.txt", lines(0, GRADIENT_ROWS_MAX));
  layers[3].row = 32767;
  Loaded r = load(dir + "/tall.bmp", dir + "/idx.txt", layers);
  ASSERT_EQ(r.result, 0) << r.out;
  EXPECT_EQ(r.pal32->h, GRADIENT_ROWS_MAX);
  EXPECT_EQ(layers[3].row, 32767);
  EXPECT_EQ(r.cmap_idx[32767], 32767);
  release(r);
}

/* The library that ships: rows of 32 shades numbered 0, 1, 2 ..., each
   running from dark to light. */
TEST_F(Gradients, ShippedLibraryIsUsable) {
  std::string data = std::string(KAV_SOURCE) + "/data";
  Loaded r = load(data + "/pal32.bmp", data + "/pal32idx.txt", layers);
  ASSERT_EQ(r.result, 0) << r.out;
  EXPECT_EQ(r.pal32->w, 32);
  EXPECT_GE(r.pal32->h, 64);
  for (int y = 0; y < r.pal32->h; y++) {
    EXPECT_EQ(r.cmap_idx[y], y);
    int last = -1;
    for (int x = 0; x < r.pal32->w; x++) {
      int red, green, blue;
      gradient_shade(r.pal32, x, y, &red, &green, &blue);
      int luma = 299 * red + 587 * green + 114 * blue;
      EXPECT_GE(luma, last) << "row " << y << " darkens at shade " << x;
      last = luma;
    }
  }
  release(r);
}

}  // namespace
