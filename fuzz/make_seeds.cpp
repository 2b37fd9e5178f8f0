/*
** make_seeds.cpp -- first inputs of the fuzz targets, drawn with the
** fixture writer: small animations of every kind the loader knows, run-
** length streams, user files, gradient number files and library pictures.
**   make_seeds <folder>   (writes <folder>/<target>/<name>)
*/
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <allegro.h>
#include "bam_write.h"
#include "headless_allegro.h"

// Builds each group of seeds in memory and saves it under root, in the folder of the target that
// reads it; library pictures go to disk through save_bitmap instead of put. main sets root and
// makes its folder first, since every path starts there. A file that can't be opened ends the run
// with status 1.
static std::string root;

static void put(const char *target, const char *name, const BYTES &bytes) {
  std::string dir = root + "/" + target;
  // The result is ignored because the folder exists from the second seed on; a folder that can't
  // be made shows up as the failed fopen below.
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "make_seeds: can't write %s\n", path.c_str());
    exit(1);
  }
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

static BYTES text(const std::string &s) { return BYTES(s.begin(), s.end()); }

static void animations(void) {
  BAMW_S b = bamw_two_entries();
  put("decode_bam", "two_entries.bam", bamw_build(b));
  put("decode_bam", "two_entries_bamc.bam", bamw_compress(bamw_build(b)));
  put("decode_bam", "size_field_large.bam", bamw_compress(bamw_build(b), 1 << 20));

  BAMW_S layers = bamw_new();  /* hair, skin and cloth ramps in the pictures */
  // Entries 2..33 and 40..71 become two 32-step ramps; the brightest step is 40 + 6 * 31 = 226,
  // within a byte.
  for (int k = 0; k < 32; k++) {
    layers.pal[2 + k][0] = (uint8_t)(40 + 6 * k);
    layers.pal[2 + k][1] = layers.pal[2 + k][2] = 0;
    layers.pal[40 + k][0] = layers.pal[40 + k][1] = (uint8_t)(40 + 6 * k);
    layers.pal[40 + k][2] = 0;
  }
  BYTES px(8 * 6, 0);
  // Every third pixel comes from the ramp at 40, the others from the one at 2: pixel 3 is 43,
  // pixel 4 is 6.
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i % 3 ? 2 + i % 32 : 40 + i % 32);
  int e0 = bamw_add_entry(&layers, 8, 6, 4, 5, px, 0);
  int e1 = bamw_add_entry(&layers, 8, 6, -3, 2, px, 1);
  bamw_add_cycle(&layers, {e0, e1, e0});
  bamw_add_cycle(&layers, {});
  bamw_add_cycle(&layers, {e1});
  put("decode_bam", "layers.bam", bamw_build(layers));

  BAMW_S marker = bamw_new();  /* a marker that is not the clear colour */
  marker.marker = 9;
  marker.pal[7][0] = 0; marker.pal[7][1] = 255; marker.pal[7][2] = 0;
  bamw_add_entry(&marker, 5, 5, 2, 2, BYTES(25, 7), 0);
  bamw_add_cycle(&marker, {0});
  put("decode_bam", "marker.bam", bamw_build(marker));

  BAMW_S empty = bamw_new();
  BYTES e = bamw_build(empty);
  e.push_back(0);
  put("decode_bam", "empty.bam", e);

  BAMW_S none = bamw_new();  /* entries that carry no picture */
  bamw_add_entry(&none, 0, 5, 3, 2, BYTES{}, 1);
  bamw_add_entry(&none, 2, 1, 0, 0, BYTES{7, 7}, 1);
  // Widened after the entry was added without pixels, so it declares 40000 x 5 = 200,000 plain
  // bytes that the file doesn't hold.
  none.entries[0].w = 40000;
  bamw_add_cycle(&none, {1, 0});
  put("decode_bam", "no_picture.bam", bamw_build(none));
}

static void runs(void) {
  // The first two bytes are the size less one, here 3 x 2. The 9 fills one pixel, the run 0, 3
  // covers four, crossing into the second row, and 4 fills the sixth.
  put("decode_rle", "row_crossing", BYTES{2, 1, 0, 77, 9, 0, 3, 4});
  // A 4 x 2 picture needs 8 pixels, but the stream gives 1 + 2 + 3 = 6.
  put("decode_rle", "runs_out", BYTES{3, 1, 0, 77, 5, 0, 1, 6, 7, 8});
  // A run of 256 with five pixels left: it counts as filling the picture and must stop at its end.
  put("decode_rle", "long_run", BYTES{2, 1, 0, 77, 1, 0, 255});
  put("decode_rle", "marker_9", BYTES{1, 1, 9, 0, 0, 9, 1, 3});
  BYTES big{63, 63, 0, 0};
  BYTES px(64 * 64, 0);
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i % 5 ? 0 : i % 200);
  BYTES enc = bamw_encode_rle(px, 0, 0);
  big.insert(big.end(), enc.begin(), enc.end());
  put("decode_rle", "picture_64", big);
}

static void user_files(void) {
  BYTES u(42, 0);
  for (int k = 0; k < 5; k++) {
    // Six bytes a layer: a 32-bit active flag, then a 16-bit row. Five layers end at byte 30,
    // where direction, frame and pivot flag follow.
    bamw_put32(u, 6 * k, -1);
    bamw_put16(u, 6 * k + 4, 3 * k);
  }
  bamw_put32(u, 30, 2);
  bamw_put32(u, 34, 1);
  bamw_put32(u, 38, -1);
  put("user_file", "full", u);
  // 18 bytes hold exactly three layers.
  put("user_file", "short", BYTES(u.begin(), u.begin() + 18));
  BYTES longer = u;
  longer.resize(50, 0xAA);
  put("user_file", "long", longer);
  BYTES odd = u;
  bamw_put32(odd, 0, 5);
  bamw_put16(odd, 4, -1);
  bamw_put32(odd, 30, 7);
  put("user_file", "out_of_range", odd);
}

static void number_files(void) {
  std::string lines;
  for (int i = 0; i < 64; i++) lines += std::to_string(i * 3) + "\n";
  put("gradients", "64_lines", text(lines));
  put("gradients", "notations", text("-3\n+7\n010\n0x1F\n0X2a\n"));
  put("gradients", "word", text("1\n2\n3\n4\nfive\n6\n"));
  put("gradients", "empty", BYTES{});
  // The first number doesn't fit 32 bits; the other two are the limits of a 32-bit int.
  put("gradients", "huge", text("99999999999\n-2147483648\n2147483647\n"));
}

/* Small libraries as Allegro writes them, in every depth it writes. */
static void library_images(void) {
  headless_allegro();
  PALETTE pal;
  for (int i = 0; i < 256; i++) {
    // Allegro palette components have 6 bits, so 0..255 is scaled to 0..63.
    pal[i].r = (unsigned char)(i / 4);
    pal[i].g = (unsigned char)(63 - i / 4);
    pal[i].b = 20;
  }
  std::string dir = root + "/gradient_image";
  mkdir(dir.c_str(), 0755);
  for (int depth : {8, 15, 16, 24, 32}) {
    BITMAP *lib = create_bitmap_ex(depth, 7, 5);
    // At 8 bits the value is a palette index, at most 6 * 30 + 4 = 184; otherwise it is packed
    // from components up to 216 and 200.
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 7; x++)
        putpixel(lib, x, y, depth == 8 ? x * 30 + y : makecol_depth(depth, x * 36, y * 50, 90));
    std::string path = dir + "/depth_" + std::to_string(depth) + ".bmp";
    if (save_bitmap(path.c_str(), lib, pal) != 0) {
      fprintf(stderr, "make_seeds: can't write %s\n", path.c_str());
      exit(1);
    }
    destroy_bitmap(lib);
  }
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_seeds <folder>\n");
    return 1;
  }
  root = argv[1];
  mkdir(root.c_str(), 0755);
  animations();
  runs();
  user_files();
  number_files();
  library_images();
  return 0;
}
// Allegro 4 needs this macro after main on platforms where it supplies the entry point itself.
END_OF_MAIN()
