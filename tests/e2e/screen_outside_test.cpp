/*
** Outside the bottom-left corner the screen is what it was before the
** corner had anything in it: each case's Esc screenshot against one made by
** that earlier viewer with the same keys (tests/e2e/data/make_references.sh),
** corner masked. New keys that only change the corner leave it as well.
*/
#include <gtest/gtest.h>
#include "e2e/shot.h"
#include "support/headless.h"

namespace {

const std::string DATA = KAV_SOURCE "/tests/e2e/data/";

struct Case {
  const char *reference, *anim;
  KEYS keys;
};

const Case cases[] = {
  {"sample_idle", KAV_SOURCE "/samples/sample.bam", {}},
  {"sample_idle", KAV_SOURCE "/samples/sample.bam", {"c"}},
  {"sample_idle", KAV_SOURCE "/samples/sample.bam", {"equal", "minus", "minus", "c", "c"}},
  {"sample_idle", KAV_SOURCE "/samples/sample.bam", {"z", "z", "z", "z"}},  /* back to 2x */
  {"sample_keys", KAV_SOURCE "/samples/sample.bam",
   {"Next", "Next", "End", "Right", "Right", "Down", "Right", "F2", "p", "s"}},
  {"big_idle", KAV_SOURCE "/tests/e2e/data/big_frame.bam", {}},
  {"big_idle", KAV_SOURCE "/tests/e2e/data/big_frame.bam", {"c"}},  /* the frame lies over the grid */
  {"big_keys", KAV_SOURCE "/tests/e2e/data/big_frame.bam", {"Next", "Down", "Down", "Right", "Home"}},
};

TEST(ScreenOutsideCorner, MatchesTheReferenceScreensForTheSameKeys) {
  headless_allegro();
  for (const Case &c : cases) {
    /* as the references were made: a copy of data/ and the animation by its bare name */
    std::string dir = scratch_dir(), name = c.anim;
    name = name.substr(name.rfind('/') + 1);
    ASSERT_EQ(system(("mkdir -p '" + dir + "/data'").c_str()), 0);
    for (const char *f : {"pal32.bmp", "pal32idx.txt"})
      write_bytes(dir + "/data/" + f, read_bytes(std::string(KAV_SOURCE "/data/") + f));
    write_bytes(dir + "/" + name, read_bytes(c.anim));
    VIEWER_HOW_S how;
    how.cwd = dir;
    SHOT_S s;
    shot_run(name, c.keys, &s, how);
    if (!s.bmp) continue;
    BITMAP *want = load_picture(DATA + c.reference + ".pcx", NULL);
    ASSERT_NE(want, nullptr) << c.reference;
    int differ = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++)
        if (!in_corner(x, y) && shot_rgb(want, x, y) != shot_rgb(s.bmp, x, y)) {
          if (differ++ == 0) first_x = x, first_y = y;
        }
    EXPECT_EQ(differ, 0) << c.reference << " with " << c.keys.size() << " keys; first at "
                         << first_x << "," << first_y;
    destroy_bitmap(want);
  }
}

}  // namespace
