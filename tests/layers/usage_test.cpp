/*
** Usage scan: a layer counts as used only when a pixel of a frame that some
** direction shows is drawn in one of its palette entries.
*/
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "layers/layers.h"
#include "support/headless.h"

namespace {

/* One palette entry per layer; every other entry is grey. */
enum { HAIR = 10, SKIN = 20, CLOTH1 = 30, CLOTH2 = 40, CLOTH3 = 50, GREY = 128 };

BAMW_S layered_anim(void) {
  BAMW_S b = bamw_new();
  const int entry[6][4] = {{0}, {HAIR, 255, 0, 0}, {SKIN, 255, 255, 0},
                           {CLOTH1, 0, 0, 255}, {CLOTH2, 0, 255, 255}, {CLOTH3, 255, 0, 255}};
  for (int k = 1; k < 6; k++)
    for (int c = 0; c < 3; c++) b.pal[entry[k][0]][c] = (uint8_t)entry[k][c + 1];
  return b;
}

/* The scan as the format describes it: getpixel on every pixel of every
   shown frame. The yardstick for the scan that looks pixels up in pairs. */
void scan_per_pixel(const BAM_ANIMATION_S *bam, LAYER_S *layers) {
  const BAM_ANIM_S *a = bam->anim;
  for (int d = 0; d < a->dir_count; d++)
    for (int f = 0; f < a->dirs[d].frame_count; f++) {
      BITMAP *bmp = bam_frame_bitmap(bam, &a->dirs[d].frames[f]);
      for (int y = 0; bmp && y < bmp->h; y++)
        for (int x = 0; x < bmp->w; x++) {
          int t = bam->bam_pal[getpixel(bmp, x, y)].tag;
          if (t >= 1 && t <= 5) layers[t].used = layers[t].active = -1;
        }
    }
}

/* Layer mask (bit k for layer k) that the scan marks for the built file;
   every layer's used and active as the pixel-by-pixel scan finds them. */
int scan_mask(const BAMW_S &b, LAYER_S *layers) {
  BYTES bytes = bamw_build(b);
  BAM_ANIMATION_S *bam = nullptr;
  std::string out = capture_messages([&] { bam = decode_bam(bytes.data(), (int32_t)bytes.size()); });
  EXPECT_NE(bam, nullptr) << out;
  if (!bam) return -1;
  classify_palette(bam);
  init_layer_table(layers);
  scan_layer_usage(bam, layers);
  LAYER_S want[LAYER_COUNT];
  init_layer_table(want);
  scan_per_pixel(bam, want);
  free_bam(bam);
  int mask = 0;
  for (int k = 1; k < LAYER_COUNT; k++) {
    EXPECT_EQ(layers[k].used, want[k].used) << "layer " << k;
    EXPECT_EQ(layers[k].active, want[k].active) << "layer " << k;
    if (layers[k].used) mask |= 1 << k;
  }
  return mask;
}

struct UsageCase {
  const char *what;
  std::function<BAMW_S()> build;
  int mask;
};

const UsageCase usage_cases[] = {
  {"no directions", [] {
     BAMW_S b = layered_anim();
     bamw_add_entry(&b, 2, 1, 0, 0, BYTES{HAIR, SKIN}, 1);
     return b;
   }, 0},
  {"only empty directions", [] {
     BAMW_S b = layered_anim();
     bamw_add_entry(&b, 2, 1, 0, 0, BYTES{HAIR, SKIN}, 1);
     bamw_add_cycle(&b, {});
     bamw_add_cycle(&b, {});
     return b;
   }, 0},
  {"a hair ramp in the palette that no pixel uses", [] {
     BAMW_S b = layered_anim();
     for (int v = 0; v < 32; v++) {
       b.pal[160 + v][0] = (uint8_t)(8 * v + 7);
       b.pal[160 + v][1] = b.pal[160 + v][2] = 0;
     }
     bamw_add_entry(&b, 3, 3, 1, 1, BYTES(9, GREY), 1);
     bamw_add_cycle(&b, {0});
     return b;
   }, 0},
  {"one cloth-1 pixel, last of the last frame of the last direction", [] {
     BAMW_S b = layered_anim();
     BYTES last(4 * 3, GREY);
     last.back() = CLOTH1;
     bamw_add_entry(&b, 4, 3, 0, 0, BYTES(12, GREY), 0);
     bamw_add_entry(&b, 4, 3, 0, 0, last, 0);
     bamw_add_cycle(&b, {0, 0});
     bamw_add_cycle(&b, {0, 1});
     return b;
   }, 1 << 3},
  {"skin only in an entry no direction names", [] {
     BAMW_S b = layered_anim();
     bamw_add_entry(&b, 2, 2, 0, 0, BYTES(4, GREY), 1);
     bamw_add_entry(&b, 2, 2, 0, 0, BYTES(4, SKIN), 1);
     bamw_add_cycle(&b, {0, 0});
     return b;
   }, 0},
  {"index 0 coloured like hair, and grey", [] {
     BAMW_S b = layered_anim();
     b.pal[0][0] = 255; b.pal[0][1] = 0; b.pal[0][2] = 0;
     bamw_add_entry(&b, 4, 1, 0, 0, BYTES{0, GREY, 0, 1}, 1);
     bamw_add_cycle(&b, {0});
     return b;
   }, 0},
  {"hair and cloth 2, in different directions", [] {
     BAMW_S b = layered_anim();
     bamw_add_entry(&b, 2, 1, 0, 0, BYTES{GREY, HAIR}, 0);
     bamw_add_entry(&b, 1, 2, 0, 0, BYTES{CLOTH2, 0}, 0);
     bamw_add_cycle(&b, {0});
     bamw_add_cycle(&b, {1});
     return b;
   }, 1 << 1 | 1 << 4},
  {"a picture-less entry beside a cloth-3 one", [] {
     BAMW_S b = layered_anim();
     bamw_add_entry(&b, 0, 0, 0, 0, BYTES{}, 1);
     bamw_add_entry(&b, 1, 1, 0, 0, BYTES{CLOTH3}, 1);
     bamw_add_cycle(&b, {0, 1, 0});
     return b;
   }, 1 << 5},
  {"all five", [] {
     BAMW_S b = layered_anim();
     bamw_add_entry(&b, 5, 1, 0, 0, BYTES{HAIR, SKIN, CLOTH1, CLOTH2, CLOTH3}, 0);
     bamw_add_cycle(&b, {0});
     return b;
   }, 0x3e},
};

TEST(UsageScan, MarksTheLayersThatShownPixelsCarry) {
  headless_allegro();
  for (const UsageCase &c : usage_cases) {
    LAYER_S layers[LAYER_COUNT];
    EXPECT_EQ(scan_mask(c.build(), layers), c.mask) << c.what;
    EXPECT_EQ(layers[0].used, 0) << c.what;
    EXPECT_EQ(layers[0].active, 0) << c.what;
  }
}

/* A random animation: 1 to 4 entries of 1..max_w x 1..max_h pixels drawn
   by pixel(), one cycle of min_frames to min_frames + 3 of them, decoded,
   each palette entry tagged with one of `tags`; null when it does not decode. */
BAM_ANIMATION_S *random_bam(std::mt19937 &rng, int max_w, int max_h,
                            const std::function<uint8_t()> &pixel, int min_frames,
                            const std::vector<int> &tags) {
  BAMW_S b = bamw_new();
  int entries = 1 + (int)(rng() % 4);
  for (int e = 0; e < entries; e++) {
    int w = 1 + (int)(rng() % (unsigned)max_w), h = 1 + (int)(rng() % (unsigned)max_h);
    BYTES px((size_t)(w * h));
    for (uint8_t &p : px) p = pixel();
    bamw_add_entry(&b, w, h, 0, 0, px, 1);
  }
  std::vector<int> cycle;
  for (int f = min_frames + (int)(rng() % 4); f > 0; f--)
    cycle.push_back((int)(rng() % (unsigned)entries));
  bamw_add_cycle(&b, cycle);
  BYTES bytes = bamw_build(b);
  BAM_ANIMATION_S *bam = decode_bam(bytes.data(), (int32_t)bytes.size());
  if (bam)
    for (int i = 0; i < 256; i++) bam->bam_pal[i].tag = (uint8_t)tags[rng() % tags.size()];
  return bam;
}

/* Random pictures of odd and even widths over a few indexes, random tags
   (out-of-range ones and a tagged entry 0 among them): the same table. */
TEST(UsageScan, PairLookupsMatchThePixelByPixelScan) {
  headless_allegro();
  std::mt19937 rng(1222);
  int differing_masks = 0, last_mask = -1;
  for (int trial = 0; trial < 200; trial++) {
    uint8_t indexes[4];
    for (uint8_t &i : indexes) i = (uint8_t)(rng() % 256);
    BAM_ANIMATION_S *bam = random_bam(rng, 9, 4, [&] { return indexes[rng() % 4]; }, 0,
                                      {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 255});
    ASSERT_NE(bam, nullptr) << "trial " << trial;
    LAYER_S got[LAYER_COUNT], want[LAYER_COUNT];
    init_layer_table(got);
    init_layer_table(want);
    scan_layer_usage(bam, got);
    scan_per_pixel(bam, want);
    int mask = 0;
    for (int k = 0; k < LAYER_COUNT; k++) {
      EXPECT_EQ(got[k].used, want[k].used) << "trial " << trial << " layer " << k;
      EXPECT_EQ(got[k].active, want[k].active) << "trial " << trial << " layer " << k;
      if (want[k].used) mask |= 1 << k;
    }
    differing_masks += mask != last_mask;
    last_mask = mask;
    free_bam(bam);
  }
  EXPECT_GT(differing_masks, 50);  /* the cases do not all come out alike */
}

/* Layer bits the pixel-by-pixel scan finds. */
unsigned per_pixel_bits(const BAM_ANIMATION_S *bam) {
  LAYER_S want[LAYER_COUNT];
  init_layer_table(want);
  scan_per_pixel(bam, want);
  unsigned bits = 0;
  for (int k = 1; k < LAYER_COUNT; k++)
    if (want[k].used) bits |= 1u << k;
  return bits;
}

/* Pictures wide and narrow (1 to 100 pixels, so rows of whole and partial
   32-pixel blocks and pictures shorter than one), over indexes of every
   nibble, random tags, a layer's pixel now and then alone at a random
   place; some pictures made sub-bitmaps of a bigger one whose border holds
   a layer the picture lacks, so that rows do not follow each other in
   memory and a read past a row's end shows. Both forms of the scan find
   what the pixel-by-pixel scan finds. */
TEST(UsageScan, WideAndPortableScansMatchThePixelByPixelScan) {
  headless_allegro();
  std::mt19937 rng(4711);
  std::vector<BITMAP *> parents;
  int differing_masks = 0, last_mask = -1;
  for (int trial = 0; trial < 300; trial++) {
    uint8_t indexes[6];
    for (uint8_t &i : indexes) i = (uint8_t)(rng() % 256);
    BAM_ANIMATION_S *bam = random_bam(
        rng, 100, 6, [&] { return rng() % 8 == 0 ? indexes[1 + rng() % 5] : indexes[0]; }, 1,
        {0, 0, 0, 1, 2, 3, 4, 5, 6, 255});
    ASSERT_NE(bam, nullptr) << "trial " << trial;
    int border = -1;  /* an index of a layer no index of the trial has */
    for (int v = 0; v < 256 && border < 0; v++) {
      bool taken = false;
      for (uint8_t i : indexes) taken = taken || bam->bam_pal[i].tag == bam->bam_pal[v].tag;
      if (!taken && bam->bam_pal[v].tag >= 1 && bam->bam_pal[v].tag <= 5) border = v;
    }
    for (int i = 0; i < bam->anim->bmp_count && border >= 0 && trial % 3 == 0; i++) {
      BITMAP *bmp = bam->anim->bmp[i];
      if (!bmp || bam->anim->entries[i].owner != i) continue;
      BITMAP *parent = create_bitmap_ex(8, bmp->w + 3, bmp->h + 2);
      ASSERT_NE(parent, nullptr);
      clear_to_color(parent, border);
      BITMAP *sub = create_sub_bitmap(parent, 1, 1, bmp->w, bmp->h);
      ASSERT_NE(sub, nullptr);
      blit(bmp, sub, 0, 0, 0, 0, bmp->w, bmp->h);
      destroy_bitmap(bmp);
      bam->anim->bmp[i] = sub;
      parents.push_back(parent);
    }
    unsigned want = per_pixel_bits(bam);
    EXPECT_EQ(layers_usage_bits(bam, -1), want) << "trial " << trial << ", wide";
    EXPECT_EQ(layers_usage_bits(bam, 0), want) << "trial " << trial << ", portable";
    differing_masks += (int)want != last_mask;
    last_mask = (int)want;
    free_bam(bam);
  }
  for (BITMAP *p : parents) destroy_bitmap(p);
  EXPECT_GT(differing_masks, 100);  /* the cases do not all come out alike */
}

/* A layer's one pixel at each place of a picture of 100 x 3 (so at every
   place of a 32-pixel block, in the whole blocks and in the last one that
   overlaps them), the picture's other pixels skin, which a first picture
   all skin has shown already. */
TEST(UsageScan, OnePixelOfALayerAnywhereInTheRowsIsFound) {
  headless_allegro();
  const int w = 100, h = 3;
  for (int at = 0; at < w * h; at++) {
    BAMW_S b = layered_anim();
    BYTES px((size_t)(w * h), SKIN);
    px[(size_t)at] = CLOTH3;
    bamw_add_entry(&b, w, h, 0, 0, BYTES((size_t)(w * h), SKIN), 1);
    bamw_add_entry(&b, w, h, 0, 0, px, 1);
    bamw_add_cycle(&b, {0, 1});
    BYTES bytes = bamw_build(b);
    BAM_ANIMATION_S *bam = decode_bam(bytes.data(), (int32_t)bytes.size());
    ASSERT_NE(bam, nullptr);
    classify_palette(bam);
    EXPECT_EQ(layers_usage_bits(bam, -1), 1u << 2 | 1u << 5) << "pixel " << at << ", wide";
    EXPECT_EQ(layers_usage_bits(bam, 0), 1u << 2 | 1u << 5) << "pixel " << at << ", portable";
    free_bam(bam);
  }
}

TEST(UsageScan, RealCreatureUsesAllFiveLayers) {
  std::string path = corpus_file("CHMB1G11.BAM");
  if (path.empty()) GTEST_SKIP() << "corpus not present";
  headless_allegro();
  int32_t size = 0;
  unsigned char *buf = read_file_in_mem(path.c_str(), &size);
  ASSERT_NE(buf, nullptr);
  BAM_ANIMATION_S *bam = decode_bam(buf, size);
  free(buf);
  ASSERT_NE(bam, nullptr);
  classify_palette(bam);
  LAYER_S layers[LAYER_COUNT];
  init_layer_table(layers);
  scan_layer_usage(bam, layers);
  for (int k = 1; k < LAYER_COUNT; k++) {
    EXPECT_EQ(layers[k].used, -1) << "layer " << k;
    EXPECT_EQ(layers[k].active, -1) << "layer " << k;
  }
  free_bam(bam);
}

}  // namespace
