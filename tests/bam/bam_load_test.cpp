#include <gtest/gtest.h>
#include "bam/bam.h"
#include "bam_write.h"
#include "support/headless.h"

TEST(Smoke, Builds) {
  headless_allegro();
  BAMW_S b = bamw_new();
  int e = bamw_add_entry(&b, 2, 2, 0, 0, BYTES{1, 2, 3, 4}, 1);
  bamw_add_cycle(&b, {e});
  BYTES d = bamw_build(b);
  BAM_ANIMATION_S *bam = decode_bam(d.data(), (int32_t)d.size());
  ASSERT_NE(bam, nullptr);
  free_bam(bam);
}
