/*
** Classification: which colours fall on each of the five black-hue-white
** lines, and that entry 0 is never tagged.
*/
#include <gtest/gtest.h>
#include "layers/layers.h"

namespace {

// One colour and the tag expected for it: 1 to 5 for a line, 0 for a colour on none.
struct ColourCase {
  int r, g, b, tag;
};

// Near misses mark the edges: (255, 254, 254) is still red, but (255, 1, 0) gets 0 because its
// green and blue differ.
const ColourCase colour_cases[] = {
  /* red: both halves and the hue they share */
  {255, 0, 0, 1}, {254, 0, 0, 1}, {1, 0, 0, 1}, {255, 128, 128, 1}, {255, 254, 254, 1},
  {255, 1, 0, 0}, {255, 0, 1, 0},
  /* yellow */
  {255, 255, 0, 2}, {100, 100, 0, 2}, {255, 255, 254, 2}, {255, 254, 0, 0},
  /* blue */
  {0, 0, 255, 3}, {0, 0, 1, 3}, {200, 200, 255, 3}, {0, 128, 255, 0},
  /* cyan */
  {0, 255, 255, 4}, {0, 1, 1, 4}, {254, 255, 255, 4},
  /* magenta */
  {255, 0, 255, 5}, {1, 0, 1, 5}, {255, 77, 255, 5},
  /* black, white, grey, the greens, an orange */
  {0, 0, 0, 0}, {255, 255, 255, 0}, {128, 128, 128, 0},
  {0, 255, 0, 0}, {0, 128, 0, 0}, {255, 128, 0, 0},
};

TEST(Classify, ColourTable) {
  for (const ColourCase &c : colour_cases)
    EXPECT_EQ(classify_colour(c.r, c.g, c.b), c.tag)
        << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Red, for example, has 255 colours (k, 0, 0) with k from 1 to 255, then 254 colours (255, k, k)
// with k from 1 to 254, which makes 509; black and white belong to no line.
TEST(Classify, EachLayerHas509ColoursOverTheWholeCube) {
  long count[LAYER_COUNT] = {0};
  for (int r = 0; r < 256; r++)
    for (int g = 0; g < 256; g++)
      for (int b = 0; b < 256; b++) {
        int t = classify_colour(r, g, b);
        // Stops the test before a tag out of range could index past count.
        ASSERT_TRUE(t >= 0 && t < LAYER_COUNT) << r << " " << g << " " << b;
        count[t]++;
      }
  for (int t = 1; t < LAYER_COUNT; t++) EXPECT_EQ(count[t], 509) << "tag " << t;
  EXPECT_EQ(count[0], 256L * 256 * 256 - 5 * 509);
}

TEST(Classify, PaletteSkipsEntryZeroAndKeepsColours) {
  BAM_PAL_ENTRY_S pal[256];
  // Grey must end with tag 0, so the 9 shows whether untagged entries are written too.
  for (int i = 0; i < 256; i++) pal[i] = BAM_PAL_ENTRY_S{128, 128, 128, 9};
  // The same red as entry 1, so only the index can explain their different tags.
  pal[0] = BAM_PAL_ENTRY_S{255, 0, 0, 0};
  pal[1] = BAM_PAL_ENTRY_S{255, 0, 0, 0};
  pal[200] = BAM_PAL_ENTRY_S{0, 1, 1, 0};
  pal[255] = BAM_PAL_ENTRY_S{255, 77, 255, 0};
  BAM_ANIMATION_S bam = {};
  bam.bam_pal = pal;
  classify_palette(&bam);
  EXPECT_EQ(pal[0].tag, 0);
  EXPECT_EQ(pal[1].tag, 1);
  EXPECT_EQ(pal[200].tag, 4);
  EXPECT_EQ(pal[255].tag, 5);
  EXPECT_EQ(pal[2].tag, 0) << "a stale tag is overwritten";
  EXPECT_EQ(pal[200].r, 0);
  EXPECT_EQ(pal[200].g, 1);
  EXPECT_EQ(pal[200].b, 1);
}

}  // namespace
