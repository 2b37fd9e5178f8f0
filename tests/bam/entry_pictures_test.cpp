/*
** Entry pictures: the loader's decoding of one frame entry, which writes
** an encoded picture's runs in the clear colour itself and copies a raw
** one whole, against the pixels spelled out one by one.
*/
#include <string.h>
#include <random>
#include <vector>
#include <gtest/gtest.h>
#include "bam/bam.h"
#include "bam/bam_steps.h"
#include "bam_write.h"
#include "support/headless.h"

namespace {

/* Every pixel the stream names, a run's in `clear`, until w x h are
   named; empty when the readable bytes run out first. */
std::vector<uint8_t> spelled_out(const BYTES &data, int w, int h, int marker, int clear) {
  std::vector<uint8_t> px;
  const size_t want = (size_t)w * h;
  for (size_t j = 0; j < data.size() && px.size() < want; j++) {
    if (data[j] != marker) {
      px.push_back(data[j]);
    } else if (j + 1 < data.size()) {
      px.insert(px.end(), (size_t)data[++j] + 1, (uint8_t)clear);
    } else {
      return {};
    }
  }
  if (px.size() < want) return {};
  px.resize(want);  /* a run past the last pixel ends there */
  return px;
}

/* bam_decode_entry of one entry over `data`: 0 and the picture, or -1. */
int entry_picture(const BYTES &data, int w, int h, int raw, int marker, int clear, BITMAP **pic) {
  BITMAP *table[1] = {nullptr};
  BAM_PICTURES_S pics = {table, data.data(), (int32_t)data.size(), marker, clear, INT64_MAX};
  BAM_ENTRY_S entry{w, h, 0, 0, raw, 0, 0};
  int r = 0;
  capture_messages([&] { r = bam_decode_entry(&pics, 0, &entry); });
  *pic = table[0];
  return r;
}

int same_pixels(BITMAP *pic, const std::vector<uint8_t> &px) {
  for (int y = 0; y < pic->h; y++)
    if (memcmp(pic->line[y], &px[(size_t)y * pic->w], (size_t)pic->w) != 0) return 0;
  return 1;
}

/* Random streams, markers sparse to dense, cut at random lengths: whether
   the picture is made, and every pixel of it. */
TEST(EntryPictures, EncodedOnesAsTheirPixelsSpelledOut) {
  headless_allegro();
  const struct { int w, h, marker_in; } shapes[] = {
    {1, 1, 2}, {1, 7, 3}, {2, 3, 2}, {5, 4, 4}, {16, 3, 9}, {31, 5, 5},
    {64, 2, 40}, {255, 3, 6}, {256, 2, 100}, {300, 3, 2}, {7, 40, 200},
  };
  std::mt19937 rng(20261226);
  int made = 0, refused = 0;
  for (const auto &s : shapes) {
    for (int trial = 0; trial < 40; trial++) {
      int marker = (int)(rng() % 256), clear = (int)(rng() % 256);
      size_t len = 1 + rng() % (size_t)(3 * s.w * s.h + 8);
      BYTES data(len);
      for (size_t i = 0; i < len; i++)
        data[i] = rng() % (unsigned)s.marker_in == 0 ? (uint8_t)marker : (uint8_t)(rng() % 256);
      data.resize(1 + rng() % len);  /* cut anywhere */
      std::vector<uint8_t> want = spelled_out(data, s.w, s.h, marker, clear);
      BITMAP *pic;
      int r = entry_picture(data, s.w, s.h, 0, marker, clear, &pic);
      ASSERT_EQ(r, want.empty() ? -1 : 0) << s.w << " x " << s.h << " trial " << trial;
      (r == 0 ? made : refused)++;
      if (r != 0) continue;
      EXPECT_TRUE(same_pixels(pic, want)) << s.w << " x " << s.h << " trial " << trial;
      destroy_bitmap(pic);
    }
  }
  EXPECT_GT(made, 50);  /* both outcomes are well exercised */
  EXPECT_GT(refused, 50);
}

TEST(EntryPictures, RawOnesRowByRow) {
  headless_allegro();
  const struct { int w, h; } shapes[] = {{1, 1}, {1, 9}, {9, 1}, {44, 71}, {257, 3}};
  for (const auto &s : shapes) {
    BYTES data((size_t)s.w * s.h);
    for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 7 + i / 13);
    BITMAP *pic;
    ASSERT_EQ(entry_picture(data, s.w, s.h, 1, 0, 0, &pic), 0) << s.w << " x " << s.h;
    EXPECT_TRUE(same_pixels(pic, std::vector<uint8_t>(data.begin(), data.end())))
        << s.w << " x " << s.h;
    destroy_bitmap(pic);
  }
}

}  // namespace
