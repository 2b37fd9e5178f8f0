/*
** Recolouring: the palette is its copy again, then every ramp of an active
** layer holds 32 shades of the layer's row, cut to 6 bits and at entry 255.
*/
#include <string.h>
#include <vector>
#include <gtest/gtest.h>
#include "layers/layers.h"
#include "library_fixture.h"
#include "support/headless.h"

namespace {

enum { GUARD = 8 };  /* entries past 255 that must never be written */

// The members bam.bam_pal and bam.pal are pointers into the same object, set by setup(). A copied
// Palettes would still point at the arrays of the one it was copied from, so each test declares
// its own and passes it by address.
struct Palettes {
  BAM_PAL_ENTRY_S bam_pal[256];
  RGB pal[256 + GUARD];
  PALETTE backup;
  BAM_ANIMATION_S bam;
  LAYER_S layers[LAYER_COUNT];
};

/* Tags in bam_pal, a backup unlike any coded shade, pal full of litter. */
void setup(Palettes *p) {
  memset(p->bam_pal, 0, sizeof p->bam_pal);
  for (int i = 0; i < 256; i++)
    p->backup[i] = RGB{(unsigned char)(i % 61), (unsigned char)(63 - i % 64), 63,
                       (unsigned char)i};
  // The litter does two jobs: an entry below 256 that the recolouring fails to copy from the
  // backup differs from it, and the GUARD entries behind them must still read 0xA5 at the end.
  memset(p->pal, 0xA5, sizeof p->pal);
  memset(&p->bam, 0, sizeof p->bam);
  p->bam.bam_pal = p->bam_pal;
  p->bam.pal = p->pal;
  init_layer_table(p->layers);
}

// Both ends are included, so tag(p, 4, 35, 1) marks 32 entries, exactly one ramp.
void tag(Palettes *p, int from, int to, int t) {
  for (int i = from; i <= to; i++) p->bam_pal[i].tag = (unsigned char)t;
}

// Sets the flags to -1, the value the usage scan gives a layer it finds, so the recolouring can be
// tested without running that scan.
void activate(Palettes *p, int k, int row) {
  p->layers[k].used = -1;
  p->layers[k].active = -1;
  p->layers[k].row = (int16_t)row;
}

/* Entry e shows column col of row `row` of a coded library; the filler
   byte stays as copied. */
void expect_shade(const Palettes &p, int e, int col, int row, const char *what) {
  EXPECT_EQ(p.pal[e].r, col) << what << ", entry " << e;
  EXPECT_EQ(p.pal[e].g, row) << what << ", entry " << e;
  EXPECT_EQ(p.pal[e].b, 63 - col) << what << ", entry " << e;
  EXPECT_EQ(p.pal[e].filler, p.backup[e].filler) << what << ", entry " << e;
}

// Compares raw bytes, fillers included, so even a single stray byte behind entry 255 shows. The
// ASSERT leaves this helper at the first one instead of reporting all of them.
void expect_untouched_past_end(const Palettes &p, const char *what) {
  const unsigned char *guard = (const unsigned char *)&p.pal[256];
  for (size_t i = 0; i < GUARD * sizeof(RGB); i++)
    ASSERT_EQ(guard[i], 0xA5) << what << ": written past entry 255";
}

// Both `from` and `to` are inclusive, here and in Ramp.
struct Span { int from, to, t; };
struct Active { int layer, row; };
struct Ramp { int from, to, row; };  /* columns 0, 1, 2 ... from `from` */

struct RampCase {
  const char *what;
  std::vector<Span> tags;
  std::vector<Active> active;
  std::vector<Ramp> ramps;  /* every other entry keeps the backup's colour */
};

TEST(Recolour, RampsOfActiveLayers) {
  headless_allegro();
  BITMAP *lib = coded_library(32, 16);
  // A ramp starts at a tagged entry and takes 32 entries whatever their own tags are; the search
  // goes on behind it. With 4 to 23 tagged 1 and 24 to 55 tagged 2, layer 1 fills 4 to 35, so
  // layer 2 starts at 36 with shade 0 and runs to 67, past its last tag. A ramp from 240 has room
  // for 16 shades only, columns 0 to 15.
  const RampCase cases[] = {
    {"one ramp of 32", {{4, 35, 1}}, {{1, 5}}, {{4, 35, 5}}},
    {"a ramp runs over the next layer's entries",
     {{4, 23, 1}, {24, 55, 2}}, {{1, 3}, {2, 7}}, {{4, 35, 3}, {36, 67, 7}}},
    {"a longer run makes a second ramp from shade 0", {{4, 50, 1}}, {{1, 2}}, {{4, 35, 2}, {36, 67, 2}}},
    {"entries of an inactive layer keep their colours",
     {{10, 41, 2}, {42, 60, 4}}, {{2, 9}}, {{10, 41, 9}}},
    {"a ramp of 32 ending on entry 255", {{224, 255, 5}}, {{5, 1}}, {{224, 255, 1}}},
    {"cut at 255, one short", {{225, 255, 5}}, {{5, 1}}, {{225, 255, 1}}},
    {"cut at 255", {{240, 255, 3}}, {{3, 4}}, {{240, 255, 4}}},
    {"a ramp on the last entry alone", {{255, 255, 4}}, {{4, 15}}, {{255, 255, 15}}},
    {"entry 0 starts no ramp", {{0, 0, 1}}, {{1, 1}}, {}},
    {"tags of an unlisted layer number start no ramp", {{8, 9, 6}, {40, 45, 0}}, {{1, 1}}, {}},
  };
  for (const RampCase &c : cases) {
    Palettes p;
    setup(&p);
    for (const Span &s : c.tags) tag(&p, s.from, s.to, s.t);
    for (const Active &a : c.active) activate(&p, a.layer, a.row);
    recolour_palette(&p.bam, p.layers, p.backup, lib);
    // Marks what the expected ramps cover, so that the loop below can hold the rest of the 256
    // entries to the backup, filler byte included.
    std::vector<int> in_ramp(256, 0);
    for (const Ramp &r : c.ramps)
      for (int e = r.from; e <= r.to; e++) {
        expect_shade(p, e, e - r.from, r.row, c.what);
        in_ramp[e] = 1;
      }
    for (int e = 0; e < 256; e++) {
      if (in_ramp[e]) continue;
      EXPECT_EQ(memcmp(&p.pal[e], &p.backup[e], sizeof(RGB)), 0) << c.what << ", entry " << e;
    }
    expect_untouched_past_end(p, c.what);
  }
  destroy_bitmap(lib);
}

// Shade k comes from column k * shades / 32, rounded down. With 3 shades, k = 10 gives 30 / 32 =
// 0, k = 11 gives 33 / 32 = 1 and k = 22 gives 66 / 32 = 2. A narrow library repeats columns, and
// one of 64 skips every other column.
TEST(Recolour, SamplesThirtyTwoShadesOfAnyWidth) {
  headless_allegro();
  const struct { int shades; int col[32]; } cases[] = {
    {16, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,
          8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15}},
    {32, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
    {64, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
          32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62}},
    {3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1,
         1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
  };
  for (const auto &c : cases) {
    BITMAP *lib = coded_library(c.shades, 8);
    Palettes p;
    setup(&p);
    tag(&p, 4, 35, 1);
    activate(&p, 1, 5);
    recolour_palette(&p.bam, p.layers, p.backup, lib);
    std::string what = std::to_string(c.shades) + " shades";
    for (int k = 0; k < 32; k++) expect_shade(p, 4 + k, c.col[k], 5, what.c_str());
    destroy_bitmap(lib);
  }
}

TEST(Recolour, CutsComponentsToSixBits) {
  headless_allegro();
  // Cutting drops the two low bits: 255 becomes 63, 128 becomes 32, and 7 becomes 1, where
  // rounding would give 2. With a library one pixel wide, all 32 shades come from that pixel.
  BITMAP *lib = make_library(1, 1, [](int, int) { return makecol(255, 128, 7); });
  Palettes p;
  setup(&p);
  // One tagged entry is enough for a whole ramp, hence the check of 100 to 131.
  tag(&p, 100, 100, 2);
  activate(&p, 2, 0);
  recolour_palette(&p.bam, p.layers, p.backup, lib);
  for (int e = 100; e < 132; e++) {
    EXPECT_EQ(p.pal[e].r, 63) << e;
    EXPECT_EQ(p.pal[e].g, 32) << e;
    EXPECT_EQ(p.pal[e].b, 1) << e;
  }
  destroy_bitmap(lib);
}

/* No state is kept between two runs: switching a layer off gives the whole
   palette back, byte for byte. */
TEST(Recolour, NoActiveLayerGivesTheBackup) {
  headless_allegro();
  BITMAP *lib = coded_library(32, 4);
  Palettes p;
  setup(&p);
  tag(&p, 1, 40, 1);
  tag(&p, 200, 255, 4);
  activate(&p, 1, 3);
  activate(&p, 4, 2);
  recolour_palette(&p.bam, p.layers, p.backup, lib);
  // Without this check the test would also pass if the first run had changed nothing.
  ASSERT_NE(memcmp(p.pal, p.backup, sizeof(PALETTE)), 0);
  // `used` stays -1 here, so it is `active` alone that decides whether a layer is recoloured.
  p.layers[1].active = 0;
  p.layers[4].active = 0;
  recolour_palette(&p.bam, p.layers, p.backup, lib);
  EXPECT_EQ(memcmp(p.pal, p.backup, sizeof(PALETTE)), 0);
  expect_untouched_past_end(p, "no active layer");
  destroy_bitmap(lib);
}

}  // namespace
