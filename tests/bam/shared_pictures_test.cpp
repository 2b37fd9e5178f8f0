/*
** Shared pictures: frame entries that point at the same pixel data with the
** same size and encoding show one bitmap, paid for once by the picture
** budget and destroyed once by free_bam (the sanitizer build sees a second
** destroy).
*/
#include <gtest/gtest.h>
#include "bam/bam.h"
#include "bam/bam_steps.h"
#include "bam_write.h"
#include "support/headless.h"

namespace {

struct SHAPE_S { int w, h, raw, at_second; };  /* at_second: the other copy's offset */

/* Entries of these shapes over the bytes 1..16 stored twice: entry 0 owns
   the first copy and the entry of `second` the other; every other entry is
   pointed at the first copy. One cycle shows them all. */
BYTES shared_file(const std::vector<SHAPE_S> &shapes, int second) {
  BAMW_S b = bamw_new();
  BYTES pixels;
  for (int i = 1; i <= 16; i++) pixels.push_back((uint8_t)i);
  for (size_t i = 0; i < shapes.size(); i++) {
    BYTES data = (int)i == 0 || (int)i == second ? pixels : BYTES{};
    b.entries.push_back(BAMW_ENTRY_S{shapes[i].w, shapes[i].h, 0, 0, shapes[i].raw, data, -1});
  }
  std::vector<int> all;
  for (size_t i = 0; i < shapes.size(); i++) all.push_back((int)i);
  bamw_add_cycle(&b, all);
  BAMW_LAYOUT_S l;
  BYTES d = bamw_build(b, &l);
  uint32_t first = test_le32(d, (size_t)l.frames_off + 8) & 0x7fffffffu;
  for (size_t i = 1; i < shapes.size(); i++)
    if ((int)i != second)
      bamw_put32(d, (size_t)l.frames_off + 12 * i + 8, first | (shapes[i].raw ? 0x80000000u : 0));
  return d;
}

TEST(SharedPictures, SameDataSizeAndEncodingShareOneBitmap) {
  headless_allegro();
  const std::vector<SHAPE_S> shapes = {
    {4, 4, 1, 0},  /* 0: owns */
    {4, 4, 1, 0},  /* 1: the same: shares 0's */
    {4, 2, 1, 0},  /* 2: another size */
    {4, 4, 0, 0},  /* 3: run-length, the same bytes: another encoding */
    {4, 4, 1, 1},  /* 4: the same bytes stored elsewhere */
    {4, 4, 1, 0},  /* 5: shares 0's */
  };
  const int owner[] = {0, 0, 2, 3, 4, 0};
  BYTES d = shared_file(shapes, 4);
  /* each picture costs w * h plus a row pointer per row */
  const int64_t distinct = (16 + 4 * 8) * 3 + (8 + 2 * 8);
  for (int64_t budget : {distinct, distinct - 1}) {
    SCOPED_TRACE(budget);
    bam_set_picture_budget(budget);
    BAM_ANIMATION_S *bam = nullptr;
    std::string out = capture_messages([&] { bam = decode_bam(d.data(), (int32_t)d.size()); });
    bam_set_picture_budget(0);
    if (budget < distinct) {
      EXPECT_EQ(bam, nullptr);
      EXPECT_EQ(out, "can't create BITMAP of frame 4\n");
      continue;
    }
    ASSERT_NE(bam, nullptr) << out;
    BITMAP **bmp = bam->anim->bmp;
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(bam->anim->entries[i].owner, owner[i]) << i;
      ASSERT_NE(bmp[i], nullptr) << i;
      for (int j = 0; j < i; j++) EXPECT_EQ(bmp[i] == bmp[j], owner[i] == owner[j]) << i << " " << j;
    }
    EXPECT_EQ(bmp[2]->h, 2);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) EXPECT_EQ(bmp[3]->line[y][x], bmp[0]->line[y][x]);
    free_bam(bam);
  }
}

/* 65,535 entries of one 256 x 256 stream: one picture's worth of budget. */
TEST(SharedPictures, ManyEntriesOfOneStreamCostOnePicture) {
  headless_allegro();
  BYTES d = bamw_one_stream(65535);
  bam_set_picture_budget(256 * 256 + 256 * 8);
  BAM_ANIMATION_S *bam = decode_bam(d.data(), (int32_t)d.size());
  bam_set_picture_budget(0);
  ASSERT_NE(bam, nullptr);
  EXPECT_EQ(bam->anim->bmp[65534], bam->anim->bmp[0]);
  EXPECT_NE(bam->anim->bmp[0], nullptr);
  free_bam(bam);
}

}  // namespace
